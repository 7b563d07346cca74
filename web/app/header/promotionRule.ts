/** The last instant at which a new account still qualifies for the first-time offer. */
export const promotionCutOff = Date.parse('2025-12-31T23:59:59Z');

export interface PromotionFacts {
  profileCheckDone: boolean;
  subscription: unknown;
  createdAt: string | null | undefined;
}

/**
 * The promotion and product-demo buttons show once the profile check has
 * finished, for an account without a subscription that was created at or
 * before the cut-off. An unreadable creation time hides them.
 */
export function isPromotionShown({ profileCheckDone, subscription, createdAt }: PromotionFacts) {
  if (!profileCheckDone || subscription != null || !createdAt) return false;
  const created = Date.parse(createdAt);
  return !Number.isNaN(created) && created <= promotionCutOff;
}
