import { useEffect, useRef, useState } from 'react';
import { useLocation, useSearchParams } from 'react-router';
import type { BillingCycle, Plan } from '../../data/billing/billingService';

/**
 * A discount address ("?discount=CODE"): once the plans are known, the page
 * moves to yearly and holds the code for its checkouts; once `ready` (the
 * subscription is known too) it applies the Pro plan with the code, once
 * for each arrival of the address. Once applied, the address loses the
 * code in place, so coming Back from the checkout does not apply it again.
 * Returns the code held for this visit.
 */
export function useDiscountAddress(
  plans: readonly Plan[],
  ready: boolean,
  setBillingCycle: (cycle: BillingCycle) => void,
  apply: (plan: Plan, cycle: BillingCycle, code: string) => void,
): string | null {
  const [searchParams, setSearchParams] = useSearchParams();
  const location = useLocation();
  const [promoCode, setPromoCode] = useState<string | null>(null);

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
    if (!arrival || !discount || !pro || !ready) return;
    if (appliedArrival.current === arrival) return;
    appliedArrival.current = arrival;
    apply(pro, 'yearly', discount);
    setSearchParams(
      (params) => {
        const left = new URLSearchParams(params);
        left.delete('discount');
        return left;
      },
      { replace: true, state: location.state },
    );
  }, [arrival, discount, pro, ready, apply, setSearchParams, location.state]);

  return promoCode;
}
