import { useCallback, useEffect, useRef, useState } from 'react';
import toast from 'react-hot-toast';
import { useLocation, useSearchParams } from 'react-router';
import { BillingCycleToggle } from './BillingCycleToggle';
import type { BillingCycle, Plan } from '../../data/billing/billingService';
import { useAppDispatch, useAppSelector } from '../../data/hooks';
import { supportEmail } from '../../data/settings';
import { ConfirmationDialog } from '../../shared/components/ConfirmationDialog';
import { logChatActivity } from '../../shared/support/chatWidget';
import {
  clearCheckoutSession,
  selectAvailablePlans,
  selectBillingError,
  selectBillingLoading,
  selectCheckoutSession,
  selectPlansLoading,
  selectSubscription,
} from './billingSlice';
import { billingThunks } from '../../data/billing/billingThunks';
import { isAcceptedCheckoutUrl } from './checkoutAddress';
import { FaqSection, type FaqItem } from './FaqSection';
import {
  currentPlanOf,
  cyclePrice,
  cycleWord,
  hasEnded,
  isCancelled,
  planChange,
  planRank,
} from './planChange';
import { TeamSeatsModal } from './TeamSeatsModal';
import { subscriptionKey, useSubscriptionRead } from './useSubscriptionRead';
import { BrowserHandoffNotice } from './BrowserHandoffNotice';
import { useBrowserHandoff } from './useBrowserHandoff';
import './account.css';
import './planSelection.css';
import { PlanFeatures } from './PlanFeatures';

export const faqItems: readonly FaqItem[] = [
  {
    question: "Why isn't Quorvandelle completely free?",
    answer:
      'Large language models cost quite a bit of money to run. To grow Quorvandelle sustainably without compromising our service quality, we need to cover our costs.',
  },
  {
    question: 'What are fast and slow uses?',
    answer:
      'Fast uses of premium models are given first priority by our backend. On Pro, once you hit your fast usage limit, you can still use premium models, but your requests may be queued behind others at times of high load.',
  },
  {
    question: 'What is Quorvandelle Pro?',
    answer:
      "This is Quorvandelle's premium feature set. It's a more powerful version that includes advanced summarization, export capabilities, and support for multiple content sources with better memory.",
  },
  {
    question: 'What are the premium models?',
    answer:
      'Premium models are the most capable large language models we offer, such as the latest frontier chat and reasoning models. You have fast uses and unlimited slow uses each month for these models. The full list of premium models can be found in our documentation.',
  },
  {
    question: 'How do the plan limits work?',
    answer:
      "If you go over your limit, we'll nicely ask you to upgrade. You can use up to your plan's summary limit each month for free, then upgrade to continue with premium features.",
  },
  {
    question: 'Who owns the summaries generated in Quorvandelle?',
    answer:
      'You! Regardless of whether you use the free, pro or business version of Quorvandelle, all generated summaries are yours and free to be used however you like, including commercially.',
  },
];

type ConfirmAction = 'cancel' | 'update';

interface ConfirmState {
  isOpen: boolean;
  action: ConfirmAction | null;
  priceId?: string;
  planName?: string;
}

const closedConfirm: ConfirmState = { isOpen: false, action: null };

/**
 * "/upgrade": the plans side by side by billing cycle, the account's current
 * plan marked, and the plan-change rules behind each card's button.
 */
export default function PricingPage() {
  const dispatch = useAppDispatch();
  const plans = useAppSelector(selectAvailablePlans);
  const isLoading = useAppSelector(selectBillingLoading);
  const isPlansLoading = useAppSelector(selectPlansLoading);
  const error = useAppSelector(selectBillingError);
  const checkoutSession = useAppSelector(selectCheckoutSession);
  const subscription = useAppSelector(selectSubscription);
  const [searchParams, setSearchParams] = useSearchParams();
  const location = useLocation();

  const [billingCycle, setBillingCycle] = useState<BillingCycle>('monthly');
  const [selectedPlan, setSelectedPlan] = useState<Plan | null>(null);
  const [promoCode, setPromoCode] = useState<string | null>(null);
  const [isSeatsDialogOpen, setIsSeatsDialogOpen] = useState(false);
  const [confirmState, setConfirmState] = useState<ConfirmState>(closedConfirm);
  // The plan rules start from the subscription this page read itself: until
  // that read has succeeded (or after it failed) no plan change starts.
  const { read: statusRead, readSubscription } = useSubscriptionRead();
  const [plansFailed, setPlansFailed] = useState(false);
  const readPlans = useCallback(() => {
    void dispatch(billingThunks.getPlans()).then((action) => {
      setPlansFailed(billingThunks.getPlans.rejected.match(action));
    });
  }, [dispatch]);

  useEffect(() => {
    readPlans();
    readSubscription();
  }, [readPlans, readSubscription]);

  const retry = () => {
    if (plansFailed) readPlans();
    if (statusRead !== 'read') readSubscription();
  };

  const handoff = useBrowserHandoff(readSubscription, subscriptionKey(subscription));
  const { handOff } = handoff;

  // The window goes to the hosted checkout page as soon as a session is
  // held; the session is forgotten first, so a return to the page never
  // follows it again.
  useEffect(() => {
    const url = checkoutSession?.url;
    if (!url) return;
    dispatch(clearCheckoutSession());
    if (isAcceptedCheckoutUrl(url)) handOff(url, 'checkout');
    else toast.error('The checkout page could not be opened');
  }, [checkoutSession, dispatch, handOff]);

  const currentPlan = currentPlanOf(plans, subscription);
  const currentPosition = currentPlan ? planRank(currentPlan.name) : -1;
  const cancelled = isCancelled(subscription);

  const handlePlanChange = useCallback(
    (plan: Plan, cycle: BillingCycle = billingCycle, code: string | null = promoCode) => {
      if (statusRead !== 'read') return;
      const priceId = cyclePrice(plan, cycle)?.priceId;
      if (!priceId) return;
      // Without a subscription the account is on the free plan.
      // Without a subscription, or once it has ended, the account is on the
      // free plan: a paid plan then starts with a checkout again.
      const ended = hasEnded(subscription);
      const currentName = subscription && !ended ? (subscription.plan?.name ?? '') : 'Hobby';
      const matches = subscription?.priceId === priceId;
      if (matches && cancelled && !ended) {
        const additionalPriceId = cyclePrice(plan, cycle)?.additionalMemberPriceId ?? null;
        const extra = Math.max(0, (subscription?.userSeats ?? 0) - (plan.userLimit ?? 0));
        void dispatch(
          billingThunks.updateSubscription({
            basePriceId: priceId,
            additionalPriceId: extra > 0 ? additionalPriceId : null,
            additionalUserCount: extra,
            updateMode: 'UPDATE_BASE_PLAN',
          }),
        );
        return;
      }
      switch (planChange(currentName, plan.name)) {
        case 'checkout':
          logChatActivity('checkout_initiated');
          setSelectedPlan(plan);
          void dispatch(
            billingThunks.createCheckoutSession(code ? { priceId, promoCode: code } : { priceId }),
          );
          return;
        case 'cancel':
          setConfirmState({ isOpen: true, action: 'cancel', planName: plan.name });
          return;
        case 'update':
          setConfirmState({ isOpen: true, action: 'update', priceId, planName: plan.name });
          return;
        case 'seats':
          setSelectedPlan(plan);
          setIsSeatsDialogOpen(true);
          return;
        case 'already-subscribed':
          toast.error('You are already subscribed to this plan');
      }
    },
    [billingCycle, cancelled, dispatch, promoCode, statusRead, subscription],
  );

  // A discount address: once the plans (and the subscription) are known,
  // the page moves to yearly and applies the Pro plan with the code, once
  // for each arrival of the address. Once applied, the address loses the
  // code in place, so coming Back from the checkout does not apply it again.
  const discount = searchParams.get('discount');
  const arrival = discount && plans.length > 0 ? `${location.key}:${discount}` : null;
  const pro = plans.find((plan) => plan.name === 'Pro');
  const [seenArrival, setSeenArrival] = useState<string | null>(null);
  if (arrival && arrival !== seenArrival) {
    setSeenArrival(arrival);
    setPromoCode(discount);
    if (pro) setBillingCycle('yearly');
  }
  const appliedArrival = useRef<string | null>(null);
  useEffect(() => {
    if (!arrival || !discount || !pro || statusRead !== 'read') return;
    if (appliedArrival.current === arrival) return;
    appliedArrival.current = arrival;
    handlePlanChange(pro, 'yearly', discount);
    setSearchParams(
      (params) => {
        const left = new URLSearchParams(params);
        left.delete('discount');
        return left;
      },
      { replace: true, state: location.state },
    );
  }, [arrival, discount, pro, statusRead, handlePlanChange, setSearchParams, location.state]);

  const confirm = () => {
    const state = confirmState;
    if (state.action === 'cancel') {
      logChatActivity('subscription_cancelled');
      void dispatch(billingThunks.cancelSubscription());
    } else if (state.action === 'update' && state.priceId) {
      const from = planRank(subscription?.plan?.name);
      const to = planRank(state.planName);
      if (to > from) logChatActivity('subscription_upgraded');
      else if (to < from) logChatActivity('subscription_downgraded');
      void dispatch(
        billingThunks.updateSubscription({
          basePriceId: state.priceId,
          additionalPriceId: null,
          additionalUserCount: null,
          updateMode: 'UPDATE_BASE_PLAN',
        }),
      );
    }
    setConfirmState(closedConfirm);
  };

  const confirmTexts =
    confirmState.action === 'cancel'
      ? {
          title: 'Cancel Subscription',
          message: `Are you sure you want to cancel your subscription and downgrade to the ${confirmState.planName} plan? This will take effect at the end of your current billing period.`,
          confirmText: 'Cancel Subscription',
          type: 'danger' as const,
        }
      : {
          title: 'Update Subscription',
          message: `Are you sure you want to update your subscription to the ${confirmState.planName} plan? Changes will be applied immediately.`,
          confirmText: 'Update Plan',
          type: 'warning' as const,
        };

  return (
    <div className="upgrade-container">
      <main className="upgrade-main">
        <header className="upgrade-header">
          <h1>Pricing</h1>
          <p>Choose the plan that works for you</p>
        </header>
        {(error || plansFailed || statusRead === 'failed') && (
          <div className="error-message" role="alert">
            Failed to load pricing plans. Please try again.
            {(plansFailed || statusRead === 'failed') && (
              <button type="button" className="error-retry" onClick={retry}>
                Retry
              </button>
            )}
          </div>
        )}
        <BrowserHandoffNotice notice={handoff.notice} />
        <BillingCycleToggle cycle={billingCycle} onChange={setBillingCycle} disabled={isLoading} />
        {isPlansLoading ? (
          <div className="loading-state">
            <p>Loading pricing plans...</p>
          </div>
        ) : (
          <div className="pricing-grid">
            {plans.map((plan, position) => {
              const price = cyclePrice(plan, billingCycle);
              const matches = !!subscription && subscription.priceId === price?.priceId;
              const label =
                isLoading && selectedPlan?.name === plan.name
                  ? 'Loading...'
                  : matches
                    ? cancelled
                      ? 'Re-activate'
                      : 'Current'
                    : 'Update';
              const secondary = position === currentPosition && !cancelled;
              const perUser = plan.pricePerUser?.[billingCycle];
              return (
                <div
                  key={plan.id ?? plan.name}
                  className={plan.popular ? 'pricing-card popular' : 'pricing-card'}
                >
                  {plan.popular && <div className="popular-badge">Most Popular</div>}
                  <div className="plan-header">
                    <h3>{plan.name}</h3>
                    <div className="price">
                      <span className="currency">$</span>
                      <span className="amount">{price?.amount ?? 0}</span>
                      <span className="period">/{cycleWord(billingCycle)}</span>
                    </div>
                    <p className="plan-description">
                      {plan.description}
                      {plan.name === 'Team' &&
                        perUser != null &&
                        `, $${perUser} per user per ${cycleWord(billingCycle)}`}
                    </p>
                  </div>
                  <PlanFeatures plan={plan} />
                  <button
                    type="button"
                    className={secondary ? 'plan-button secondary' : 'plan-button primary'}
                    disabled={isLoading || statusRead !== 'read' || (matches && !cancelled)}
                    onClick={() => handlePlanChange(plan)}
                  >
                    {label}
                  </button>
                </div>
              );
            })}
          </div>
        )}
        <div className="upgrade-footer">
          <p>
            Need a custom plan? <a href={`mailto:${supportEmail}`}>Contact Us</a>
          </p>
        </div>
        <FaqSection
          items={faqItems}
          title="Frequently Asked Questions"
          subtitle="Everything you need to know about Quorvandelle"
        />
      </main>
      <TeamSeatsModal
        isOpen={isSeatsDialogOpen}
        closeModal={() => setIsSeatsDialogOpen(false)}
        plan={selectedPlan ?? null}
        billingCycle={billingCycle}
        isUpdate
        updateMode="UPDATE_BASE_PLAN"
        currentSubscription={null}
      />
      <ConfirmationDialog
        isOpen={confirmState.isOpen}
        onClose={() => setConfirmState(closedConfirm)}
        onConfirm={confirm}
        cancelText="Close"
        {...confirmTexts}
      />
    </div>
  );
}
