import { useCallback, useEffect, useRef, useState } from 'react';
import toast from 'react-hot-toast';
import { useNavigate } from 'react-router';
import { failureText } from '../../data/api/failures';
import { openBillingPortal } from '../../data/billing/billingService';
import type { BillingCycle } from '../../data/billing/billingService';
import { useAppDispatch, useAppSelector } from '../../data/hooks';
import { selectAvailablePlans, selectBillingError, selectSubscription } from './billingSlice';
import { billingThunks } from '../../data/billing/billingThunks';
import { isAcceptedPortalUrl } from './checkoutAddress';
import { isCancelled } from './planChange';
import { TeamSeatsModal } from './TeamSeatsModal';
import { BrowserHandoffNotice } from './BrowserHandoffNotice';
import { useBrowserHandoff } from './useBrowserHandoff';
import { subscriptionKey, useSubscriptionRead } from './useSubscriptionRead';

/**
 * The billing cycle of a subscription, from the plan whose monthly or
 * yearly price it pays; `held` when no plan of the list matches.
 */
export function subscriptionCycle(
  plans: readonly { monthly_price?: { priceId?: string }; yearly_price?: { priceId?: string } }[],
  priceId: string | undefined,
  held: BillingCycle | null,
): BillingCycle | null {
  for (const plan of plans) {
    if (plan.monthly_price?.priceId === priceId) return 'monthly';
    if (plan.yearly_price?.priceId === priceId) return 'yearly';
  }
  return held;
}

/** Billing: the current plan with its price and seats, and the ways to change them. */
export function BillingSettings() {
  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  const subscription = useAppSelector(selectSubscription);
  const plans = useAppSelector(selectAvailablePlans);
  const error = useAppSelector(selectBillingError);
  const [isSeatsDialogOpen, setIsSeatsDialogOpen] = useState(false);
  // The cycle follows the subscription's own price ids (its plan's, then the
  // loaded plans'); with no match it stays as it was.
  const [heldCycle, setHeldCycle] = useState<BillingCycle>('monthly');
  const detectedCycle = subscription?.plan
    ? subscriptionCycle([subscription.plan, ...plans], subscription.priceId, null)
    : null;
  if (detectedCycle && detectedCycle !== heldCycle) setHeldCycle(detectedCycle);
  const billingCycle = detectedCycle ?? heldCycle;
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // The page's own read of the subscription: its failure stands until the
  // next read starts, though another billing request (the payment history
  // read beside it) clears the store's error when it succeeds.
  const [readFailure, setReadFailure] = useState<string | null>(null);
  const readStatus = useCallback(() => {
    void dispatch(billingThunks.getSubscriptionStatus()).then((action) => {
      if (!mounted.current) return;
      setReadFailure(
        billingThunks.getSubscriptionStatus.rejected.match(action)
          ? failureText(action, 'Failed to fetch subscription status')
          : null,
      );
    });
  }, [dispatch]);

  const planName = subscription?.plan?.name;
  useEffect(() => {
    readStatus();
    void dispatch(billingThunks.getPaymentHistory({ limit: 10, offset: 0 }));
  }, [planName, dispatch, readStatus]);

  const { readSubscription } = useSubscriptionRead();
  const handoff = useBrowserHandoff(readSubscription, subscriptionKey(subscription));

  const manageSubscription = async () => {
    let url: unknown;
    try {
      url = await openBillingPortal();
    } catch {
      if (mounted.current) toast.error('Failed to manage subscription');
      return;
    }
    if (!mounted.current) return;
    if (isAcceptedPortalUrl(url)) handoff.handOff(url, 'portal');
    else toast.error('Failed to manage subscription');
  };

  const shownError = readFailure ?? error;
  if (shownError) {
    return (
      <div className="billing-page">
        <div className="billing-error">
          <p>Failed to load billing information: {shownError}</p>
          <button
            type="button"
            onClick={() => {
              setReadFailure(null);
              readStatus();
            }}
          >
            Retry
          </button>
        </div>
      </div>
    );
  }

  const plan = subscription?.plan;
  const seatLimit = plan?.userLimit || 1;
  const activeSeats = subscription?.userSeats || 1;
  return (
    <div className="billing-page">
      <div className="billing-content">
        <BrowserHandoffNotice notice={handoff.notice} failure={handoff.failure} />
        <div className="plan-card">
          <div className="plan-card-header">
            <div className="plan-info">
              <div className="plan-title">
                {/* No subscription is the free plan, as on the pricing page. */}
                <h2>{subscription ? plan?.name : 'Hobby'}</h2>
                <p className="plan-description">{subscription?.status}</p>
              </div>
            </div>
            <div className="header-actions">
              <button
                type="button"
                className="action-button primary-button"
                onClick={() => navigate('/upgrade')}
              >
                {isCancelled(subscription) ? 'Re-activate Plan' : 'Update Plan'}
              </button>
            </div>
          </div>
          {plan?.monthly_price && (
            <div className="plan-price">
              <span className="price-amount">${plan.monthly_price.amount}</span>
              <span className="price-period">/month</span>
            </div>
          )}
          {subscription?.id && (
            <div className="billing-manage-row">
              <button
                type="button"
                className="action-button outline-button"
                onClick={() => void manageSubscription()}
              >
                Manage Subscription
              </button>
            </div>
          )}
          <div className="usage-section">
            <div className="seats-info">
              <span className="seats-title">Total User Seats ({seatLimit})</span>
              <button
                type="button"
                className="action-button outline-button"
                onClick={() => setIsSeatsDialogOpen(true)}
              >
                Update Seats
              </button>
            </div>
            <div className="usage-progress">
              <div
                className="progress-bar"
                style={{ width: `${(activeSeats / seatLimit) * 100}%` }}
              />
            </div>
            <div className="usage-stats">
              <div>
                <span className="stats-label">Active Users:</span>
                <span className="stats-value">{activeSeats}</span>
              </div>
              <div>
                <span className="stats-label">Available Seats:</span>
                <span className="stats-value">{seatLimit - activeSeats}</span>
              </div>
            </div>
          </div>
        </div>
      </div>
      <TeamSeatsModal
        isOpen={isSeatsDialogOpen}
        closeModal={() => setIsSeatsDialogOpen(false)}
        plan={plan ?? null}
        billingCycle={billingCycle}
        isUpdate
        updateMode="UPDATE_USER_SEATS"
        currentSubscription={subscription}
      />
    </div>
  );
}
