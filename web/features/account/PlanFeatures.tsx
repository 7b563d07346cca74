import type { Plan } from '../../data/billing/billingService';

/** A plan card's feature list: its heading and one "✓" line per feature. */
export function PlanFeatures({ plan }: { plan: Pick<Plan, 'features' | 'featuresHeader'> }) {
  return (
    <div className="plan-features">
      <h4 className="features-header">{plan.featuresHeader || 'Features'}</h4>
      <ul>
        {(plan.features ?? []).map((feature, index) => (
          <li key={index}>
            <span className="checkmark">✓</span>
            {feature}
          </li>
        ))}
      </ul>
    </div>
  );
}
