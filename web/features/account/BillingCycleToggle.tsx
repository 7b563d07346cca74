import type { BillingCycle } from '../../data/billing/billingService';

export interface BillingCycleToggleProps {
  cycle: BillingCycle;
  onChange: (cycle: BillingCycle) => void;
  disabled?: boolean;
}

/** The Monthly / Yearly switch above a plan grid. */
export function BillingCycleToggle({ cycle, onChange, disabled }: BillingCycleToggleProps) {
  return (
    <div className="billing-toggle" role="group" aria-label="Billing cycle">
      <button
        type="button"
        className={cycle === 'monthly' ? 'active' : undefined}
        aria-pressed={cycle === 'monthly'}
        disabled={disabled}
        onClick={() => onChange('monthly')}
      >
        Monthly
      </button>
      <button
        type="button"
        className={cycle === 'yearly' ? 'active' : undefined}
        aria-pressed={cycle === 'yearly'}
        disabled={disabled}
        onClick={() => onChange('yearly')}
      >
        Yearly <span className="save-badge">2 months free</span>
      </button>
    </div>
  );
}
