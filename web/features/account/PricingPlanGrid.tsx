import type { BillingCycle, Plan, Subscription } from '../../data/billing/billingService';
import { currentPlanOf, cyclePrice, cycleWord, isCancelled, planRank } from './planChange';
import { PlanFeatures } from './PlanFeatures';
import './planSelection.css';

interface PricingPlanGridProps {
  plans: readonly Plan[];
  cycle: BillingCycle;
  subscription: Subscription | null | undefined;
  /** A plan request runs: every button waits, the chosen plan's reads "Loading...". */
  isLoading: boolean;
  chosenPlan: Plan | null;
  /** Whether the subscription has been read, without which no plan can be chosen. */
  ready: boolean;
  onChoose: (plan: Plan) => void;
}

/** A card's button text: the subscribed price reads "Current", or "Re-activate" once cancelled. */
function planButtonLabel(busy: boolean, subscribed: boolean, cancelled: boolean) {
  if (busy) return 'Loading...';
  if (!subscribed) return 'Update';
  return cancelled ? 'Re-activate' : 'Current';
}

/** The pricing page's plans side by side on one billing cycle, the current plan marked. */
export function PricingPlanGrid({
  plans,
  cycle,
  subscription,
  isLoading,
  chosenPlan,
  ready,
  onChoose,
}: PricingPlanGridProps) {
  const currentPlan = currentPlanOf(plans, subscription);
  const currentPosition = currentPlan ? planRank(currentPlan.name) : -1;
  const cancelled = isCancelled(subscription);
  return (
    <div className="pricing-grid">
      {plans.map((plan, position) => {
        const price = cyclePrice(plan, cycle);
        const matches = !!subscription && subscription.priceId === price?.priceId;
        const label = planButtonLabel(
          isLoading && chosenPlan?.name === plan.name,
          matches,
          cancelled,
        );
        const secondary = position === currentPosition && !cancelled;
        const perUser = plan.pricePerUser?.[cycle];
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
                <span className="period">/{cycleWord(cycle)}</span>
              </div>
              <p className="plan-description">
                {plan.description}
                {plan.name === 'Team' &&
                  perUser != null &&
                  `, $${perUser} per user per ${cycleWord(cycle)}`}
              </p>
            </div>
            <PlanFeatures plan={plan} />
            <button
              type="button"
              className={secondary ? 'plan-button secondary' : 'plan-button primary'}
              disabled={isLoading || !ready || (matches && !cancelled)}
              onClick={() => onChoose(plan)}
            >
              {label}
            </button>
          </div>
        );
      })}
    </div>
  );
}
