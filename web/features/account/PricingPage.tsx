import { useState } from 'react';
import { BillingCycleToggle } from './BillingCycleToggle';
import type { BillingCycle, Plan } from '../../data/billing/billingService';
import { useAppSelector } from '../../data/hooks';
import { supportEmail } from '../../data/settings';
import {
  selectAvailablePlans,
  selectBillingError,
  selectBillingLoading,
  selectPlansLoading,
  selectSubscription,
} from './billingSlice';
import { FaqSection } from './FaqSection';
import { TeamSeatsModal } from './TeamSeatsModal';
import { subscriptionKey } from './useSubscriptionRead';
import { BrowserHandoffNotice } from './BrowserHandoffNotice';
import { useBrowserHandoff } from './useBrowserHandoff';
import './account.css';
import './planSelection.css';
import { faqItems } from './pricingFaq';
import { PlanChangeConfirmation } from './PlanChangeConfirmation';
import { PricingPlanGrid } from './PricingPlanGrid';
import { useDiscountAddress } from './useDiscountAddress';
import { usePlanChoice } from './usePlanChoice';
import { usePricingReads } from './usePricingReads';

/**
 * "/upgrade": the plans side by side by billing cycle, the account's current
 * plan marked, and the plan-change rules behind each card's button.
 */
export default function PricingPage() {
  const plans = useAppSelector(selectAvailablePlans);
  const isLoading = useAppSelector(selectBillingLoading);
  const isPlansLoading = useAppSelector(selectPlansLoading);
  const error = useAppSelector(selectBillingError);
  const subscription = useAppSelector(selectSubscription);

  const [billingCycle, setBillingCycle] = useState<BillingCycle>('monthly');
  const { statusRead, readSubscription, plansFailed, retry } = usePricingReads();
  const handoff = useBrowserHandoff(readSubscription, subscriptionKey(subscription));
  const choice = usePlanChoice(subscription, statusRead, handoff.handOff);
  const promoCode = useDiscountAddress(
    plans,
    statusRead === 'read',
    setBillingCycle,
    choice.choose,
  );
  const choose = (plan: Plan) => choice.choose(plan, billingCycle, promoCode);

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
        <BrowserHandoffNotice notice={handoff.notice} failure={handoff.failure} />
        <BillingCycleToggle cycle={billingCycle} onChange={setBillingCycle} disabled={isLoading} />
        {isPlansLoading ? (
          <div className="loading-state">
            <p>Loading pricing plans...</p>
          </div>
        ) : (
          <PricingPlanGrid
            plans={plans}
            cycle={billingCycle}
            subscription={subscription}
            isLoading={isLoading}
            chosenPlan={choice.selectedPlan}
            ready={statusRead === 'read'}
            onChoose={choose}
          />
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
        isOpen={choice.isSeatsDialogOpen}
        closeModal={choice.closeSeats}
        plan={choice.selectedPlan ?? null}
        billingCycle={billingCycle}
        isUpdate
        updateMode="UPDATE_BASE_PLAN"
        currentSubscription={null}
      />
      <PlanChangeConfirmation
        state={choice.confirmState}
        onClose={choice.closeConfirm}
        onConfirm={choice.confirm}
      />
    </div>
  );
}
