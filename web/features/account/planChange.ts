import type { BillingCycle, Plan, Subscription } from '../../data/billing/billingService';

/** The plans in rank order: a move later in it is an upgrade. */
export const planRanking = ['Hobby', 'Pro', 'Team'] as const;

/** What choosing a plan does, from the current plan's and the chosen plan's names. */
export type PlanChange = 'checkout' | 'cancel' | 'update' | 'seats' | 'already-subscribed';

/**
 * The plan-change rules: from Hobby a paid plan goes through checkout; a
 * paid plan goes back to Hobby by cancelling; Team moves to Pro by an
 * update and Pro to Team through the seats dialog. Anything else (the same
 * plan, or an unknown name) is already subscribed.
 */
export function planChange(currentName: string, chosenName: string): PlanChange {
  const current = currentName.toLowerCase();
  const chosen = chosenName.toLowerCase();
  if (current === 'hobby' && (chosen === 'pro' || chosen === 'team')) return 'checkout';
  if ((current === 'pro' || current === 'team') && chosen === 'hobby') return 'cancel';
  if (current === 'team' && chosen === 'pro') return 'update';
  if (current === 'pro' && chosen === 'team') return 'seats';
  return 'already-subscribed';
}

/** A plan's place in `planRanking` (compared in lower case), or -1. */
export function planRank(name: string | undefined): number {
  const lower = (name ?? '').toLowerCase();
  return planRanking.findIndex((ranked) => ranked.toLowerCase() === lower);
}

export const cyclePrice = (plan: Plan | null | undefined, cycle: BillingCycle) =>
  cycle === 'monthly' ? plan?.monthly_price : plan?.yearly_price;

export const cycleWord = (cycle: BillingCycle) => (cycle === 'monthly' ? 'month' : 'year');

/** Whether a subscription's status names a cancellation, in any letter case. */
export const isCancelled = (subscription: Subscription | null | undefined) =>
  (subscription?.status ?? '').toLowerCase().includes('cancel');

/**
 * Whether a subscription has ended (cancelled at once, not at the period's
 * end): it no longer holds a plan, and the back end takes no change of it.
 */
export const hasEnded = (subscription: Subscription | null | undefined) =>
  (subscription?.status ?? '').toLowerCase() === 'canceled';

/** The plan of the list whose monthly or yearly price the subscription pays. */
export function currentPlanOf(
  plans: readonly Plan[],
  subscription: Subscription | null | undefined,
): Plan | undefined {
  if (!subscription) return undefined;
  return plans.find(
    (plan) =>
      plan.monthly_price?.priceId === subscription.priceId ||
      plan.yearly_price?.priceId === subscription.priceId,
  );
}

/**
 * What choosing `plan` on `cycle` does for the account that holds
 * `subscription`, or null when the plan has no price for the cycle. A
 * subscription cancelled at the period's end is re-activated from its own
 * price, keeping the seats it pays beyond the plan's own; without a
 * subscription, or once it has ended, the account is on the free plan, so
 * a paid plan starts with a checkout again.
 */
export type PlanChoice =
  | {
      kind: 'reactivate';
      priceId: string;
      additionalPriceId: string | null;
      additionalUserCount: number;
    }
  | { kind: PlanChange; priceId: string };

export function planChoice(
  subscription: Subscription | null | undefined,
  plan: Plan,
  cycle: BillingCycle,
): PlanChoice | null {
  const price = cyclePrice(plan, cycle);
  const priceId = price?.priceId;
  if (!priceId) return null;
  const ended = hasEnded(subscription);
  const currentName = subscription && !ended ? (subscription.plan?.name ?? '') : 'Hobby';
  if (subscription?.priceId === priceId && isCancelled(subscription) && !ended) {
    const extra = Math.max(0, (subscription?.userSeats ?? 0) - (plan.userLimit ?? 0));
    return {
      kind: 'reactivate',
      priceId,
      additionalPriceId: extra > 0 ? (price?.additionalMemberPriceId ?? null) : null,
      additionalUserCount: extra,
    };
  }
  return { kind: planChange(currentName, plan.name), priceId };
}

/** Whether going from one plan to another (by name) is an upgrade, a downgrade or neither. */
export function planMove(fromName: string | undefined, toName: string | undefined) {
  const from = planRank(fromName);
  const to = planRank(toName);
  if (to > from) return 'upgrade';
  if (to < from) return 'downgrade';
  return null;
}
