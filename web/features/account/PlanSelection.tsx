import { useState } from 'react';
import { useNavigate } from 'react-router';
import { useAppDispatch, useAppSelector } from '../../data/hooks';
import { BillingCycleToggle } from './BillingCycleToggle';
import type { BillingCycle, Plan } from '../../data/billing/billingService';
import { discountCode, isPromoActive, offerLabel } from '../../data/billing/promotion';
import {
  selectAvailablePlans,
  selectBillingError,
  selectBillingLoading,
  selectPlansLoading,
  selectSubscription,
} from './billingSlice';
import { billingThunks } from '../../data/billing/billingThunks';
import { BrowserHandoffNotice } from './BrowserHandoffNotice';
import { useBrowserHandoff } from './useBrowserHandoff';
import { useCheckoutHandoff } from './useCheckoutHandoff';
import { subscriptionKey, useSubscriptionRead } from './useSubscriptionRead';
import './planSelection.css';
import { PlanFeatures } from './PlanFeatures';

export type AccountType = 'personal' | 'organization' | 'join_org';

export interface PlanSelectionProps {
  accountType: AccountType | string;
  setOpenDialog: (open: boolean) => void;
  setSelectedCurrentPlan: (plan: Plan) => void;
  setCurrentBillingCycle: (cycle: BillingCycle) => void;
}

/** The plans offered to an account type; any other type sees every plan. */
export function plansForAccountType(plans: readonly Plan[], accountType: string): Plan[] {
  if (accountType === 'personal')
    return plans.filter((plan) => plan.name === 'Hobby' || plan.name === 'Pro');
  if (accountType === 'organization' || accountType === 'join_org')
    return plans.filter((plan) => plan.name === 'Team');
  return [...plans];
}

const priceOf = (plan: Plan, cycle: BillingCycle) =>
  cycle === 'monthly' ? plan.monthly_price : plan.yearly_price;

const cycleWord = (cycle: BillingCycle) => (cycle === 'monthly' ? 'month' : 'year');

function PlanAmount({ plan, cycle }: { plan: Plan; cycle: BillingCycle }) {
  if (cycle === 'monthly') return <span className="amount">{plan.monthly_price?.amount ?? 0}</span>;
  const amount = plan.yearly_price?.amount ?? 0;
  if (plan.name === 'Pro' && isPromoActive()) {
    return (
      <span className="amount">
        <span style={{ textDecoration: 'line-through', color: '#999', marginRight: '8px' }}>
          {amount}
        </span>
        <span style={{ color: '#000000' }}>{Math.floor(amount / 2)}</span>
        <span style={{ fontSize: '12px', color: '#000000', marginLeft: '4px' }}>
          ({offerLabel})
        </span>
      </span>
    );
  }
  return <span className="amount">{amount}</span>;
}

/**
 * The plan grid of the onboarding conversation: the plans that suit the
 * account type, yearly by default. Hobby goes straight home, Team asks the
 * host for its seats dialog, any other paid plan starts a checkout; a
 * checkout session in the store sends the window to its page.
 */
export function PlanSelection({
  accountType,
  setOpenDialog,
  setSelectedCurrentPlan,
  setCurrentBillingCycle,
}: PlanSelectionProps) {
  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  const plans = useAppSelector(selectAvailablePlans);
  const isLoading = useAppSelector(selectBillingLoading);
  const plansLoading = useAppSelector(selectPlansLoading);
  const billingError = useAppSelector(selectBillingError);
  const subscription = useAppSelector(selectSubscription);
  const [cycle, setCycle] = useState<BillingCycle>('yearly');
  const { readSubscription } = useSubscriptionRead();
  const { handOff, notice, failure } = useBrowserHandoff(
    readSubscription,
    subscriptionKey(subscription),
  );

  useCheckoutHandoff(handOff);

  const choose = (plan: Plan) => {
    if (plan.name === 'Hobby') {
      void navigate('/');
      return;
    }
    if (plan.name === 'Team') {
      setSelectedCurrentPlan(plan);
      setCurrentBillingCycle(cycle);
      setOpenDialog(true);
      return;
    }
    const price = priceOf(plan, cycle);
    if (!price?.amount || !price.priceId) return;
    const promoCode =
      plan.name === 'Pro' && cycle === 'yearly' && isPromoActive() ? discountCode : '';
    // A refused checkout is reported by the store's toast.
    void dispatch(billingThunks.createCheckoutSession({ priceId: price.priceId, promoCode }));
  };

  const offered = plansForAccountType(plans, accountType);
  // Back from a checkout paid in the browser: the plan is shown, and the
  // user goes on instead of being offered a plan the account holds already.
  const held = subscription?.status === 'active' ? subscription.plan : undefined;
  if (held)
    return (
      <div className="price-grid-container">
        <div className="plan-active" role="status">
          <p>✅ Your {held.name} plan is active.</p>
          <button type="button" className="plan-button primary" onClick={() => void navigate('/')}>
            Continue
          </button>
        </div>
      </div>
    );
  // The plans could not be read: say so rather than show an empty grid.
  const plansFailed = offered.length === 0 && !plansLoading && billingError !== null;

  return (
    <div className="price-grid-container">
      <BrowserHandoffNotice notice={notice} failure={failure} />
      {plansFailed && (
        <div className="plan-load-error" role="alert">
          Failed to load pricing plans. Please try again.
          <button
            type="button"
            className="plan-load-retry"
            onClick={() => void dispatch(billingThunks.getPlans())}
          >
            Retry
          </button>
        </div>
      )}
      <BillingCycleToggle cycle={cycle} onChange={setCycle} />
      <div className="pricing-grid">
        {offered.map((plan) => (
          <div key={plan.id ?? plan.name} className="pricing-card popular">
            {plan.popular && <div className="popular-badge">Most Popular</div>}
            <div className="plan-header">
              <h3>{plan.name}</h3>
              <div className="price">
                <span className="currency">$</span>
                <PlanAmount plan={plan} cycle={cycle} />
                <span className="period">/{cycleWord(cycle)}</span>
              </div>
              {plan.originalPrice != null && (
                <div className="original-price">
                  ${plan.originalPrice}/person/{cycleWord(cycle)}
                </div>
              )}
              <p className="plan-description">{plan.description}</p>
            </div>
            <PlanFeatures plan={plan} />
            <button
              type="button"
              className={`plan-button ${plan.popular ? 'primary' : 'secondary'}`}
              disabled={isLoading}
              onClick={() => choose(plan)}
            >
              {isLoading && plan.name !== 'Hobby' ? 'Loading...' : 'Get Started'}
            </button>
          </div>
        ))}
      </div>
    </div>
  );
}

export default PlanSelection;
