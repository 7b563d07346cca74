import { apiClient } from '../api/apiClient';

export type BillingCycle = 'monthly' | 'yearly';

/** One cycle's price of a plan, as the back end knows it. */
export interface PlanPrice {
  amount: number;
  priceId: string;
  additionalMemberPriceId?: string;
}

/** One offered plan; the screens compare `name` with "Hobby", "Pro" and "Team". */
export interface Plan {
  id: string;
  name: string;
  description: string;
  popular: boolean;
  featuresHeader?: string;
  features: string[];
  userLimit: number;
  pricePerUser: Record<BillingCycle, number>;
  monthly_price: PlanPrice;
  yearly_price: PlanPrice;
  originalPrice?: number;
}

/** The signed-in account's current subscription. */
export interface Subscription {
  id: string;
  priceId: string;
  status: string;
  plan: Plan;
  userSeats: number;
}

export interface SubscriptionStatus {
  subscription: Subscription | null;
  usage: unknown | null;
}

/** The answer of a checkout request: the address of the hosted checkout page. */
export interface CheckoutSession {
  url: string;
}

export interface CheckoutRequest {
  priceId: string;
  promoCode?: string;
  additionalUserCount?: number;
}

// Each call resolves with the answer body and passes the HTTP client's error through.

type Check = (value: unknown) => boolean;

const isText: Check = (value) => typeof value === 'string';
const isAmount: Check = (value) => typeof value === 'number' && Number.isFinite(value);
const isRecord = (value: unknown): value is Record<string, unknown> =>
  !!value && typeof value === 'object' && !Array.isArray(value);
/** Absent (or null), or of the kind `check` accepts. */
const optional =
  (check: Check): Check =>
  (value) =>
    value === undefined || value === null || check(value);
const fields =
  (checks: Record<string, Check>): Check =>
  (value) =>
    isRecord(value) && Object.entries(checks).every(([field, check]) => check(value[field]));

const planPriceChecks = {
  amount: optional(isAmount),
  priceId: optional(isText),
  additionalMemberPriceId: optional(isText),
};

/**
 * What the plan cards, the onboarding grid and the seats dialog read of a
 * plan. A field they can do without may be missing; one that is there has
 * the kind they show or count with.
 */
const planChecks: Record<string, Check> = {
  id: optional(isText),
  name: isText,
  description: optional(isText),
  popular: optional((value) => typeof value === 'boolean'),
  featuresHeader: optional(isText),
  features: optional((value) => Array.isArray(value) && value.every(isText)),
  userLimit: optional(isAmount),
  pricePerUser: optional(fields({ monthly: optional(isAmount), yearly: optional(isAmount) })),
  monthly_price: optional(fields(planPriceChecks)),
  yearly_price: optional(fields(planPriceChecks)),
  originalPrice: optional(isAmount),
};

/** Whether a value can stand as an offered plan on every screen that shows one. */
export function isPlan(value: unknown): value is Plan {
  return fields(planChecks)(value);
}

/**
 * What the settings' billing page, the header and the seats dialog read of
 * a subscription: as with the plans, a field may be missing, but one that
 * is there has the kind they show or count with, and its plan is one that
 * every plan screen can show (`isPlan`).
 */
const subscriptionChecks: Record<string, Check> = {
  id: optional(isText),
  priceId: optional(isText),
  status: optional(isText),
  userSeats: optional(isAmount),
  plan: optional(isPlan),
};

/** Whether a value is a whole subscription record, as the screens read it. */
export function isSubscription(value: unknown): value is Subscription {
  if (!fields(subscriptionChecks)(value)) return false;
  const record = value as Record<string, unknown>;
  return (
    isText(record.id) &&
    isText(record.priceId) &&
    isText(record.status) &&
    isAmount(record.userSeats) &&
    isRecord(record.plan)
  );
}

/**
 * The signed-in user's subscription and usage. An answer whose subscription
 * is there (not null) but not one the screens can read is refused as an
 * error, like a failed request, as the plans answer is.
 */
export async function getSubscriptionStatus(): Promise<{ data: SubscriptionStatus }> {
  const body = (await apiClient.get<{ data?: unknown }>('/billing/subscription')).data;
  const status = body?.data;
  if (!isRecord(status)) throw new Error('The subscription answer is not a subscription status');
  const subscription = status.subscription ?? null;
  if (subscription !== null && !fields(subscriptionChecks)(subscription))
    throw new Error('The subscription answer is not a subscription');
  return {
    data: { subscription: subscription as Subscription | null, usage: status.usage ?? null },
  };
}

/**
 * The offered plans, in the back end's order. An answer whose `data` is not
 * a list of plans (`isPlan`) is refused as an error, like a failed request.
 */
export async function getPlans(): Promise<{ data: Plan[] }> {
  const body = (await apiClient.get<{ data?: unknown }>('/billing/plans')).data;
  const plans = body?.data;
  if (!Array.isArray(plans) || !plans.every(isPlan))
    throw new Error('The plans answer is not a list of plans');
  return { data: plans };
}

/**
 * Asks for a checkout session; a discount code that the caller leaves out is
 * absent from the body, and the extra seats default to none.
 */
export async function createCheckoutSession({
  priceId,
  promoCode,
  additionalUserCount = 0,
}: CheckoutRequest): Promise<{ data: CheckoutSession }> {
  const body: Record<string, unknown> = { priceId, additionalUserCount };
  if (promoCode !== undefined) body.promoCode = promoCode;
  return (await apiClient.post<{ data: CheckoutSession }>('/billing/checkout', body)).data;
}

/** A change of the current subscription: another base plan, or its number of seats. */
export interface SubscriptionChange {
  basePriceId: string | null;
  additionalPriceId: string | null;
  additionalUserCount: number | null;
  updateMode: 'UPDATE_BASE_PLAN' | 'UPDATE_USER_SEATS';
}

/** Changes the current subscription; resolves with the whole answer body. */
export async function updateSubscription(change: SubscriptionChange): Promise<unknown> {
  return (await apiClient.post('/billing/update', change)).data;
}

/** Cancels the current subscription, by default at the end of the period; resolves with the whole answer body. */
export async function cancelSubscription(cancelAtPeriodEnd: boolean): Promise<unknown> {
  return (await apiClient.post('/billing/cancel', { cancelAtPeriodEnd })).data;
}

/** One page of the account's payment records. */
export async function getPaymentHistory(
  limit: number,
  offset: number,
): Promise<{ data: unknown[] }> {
  return (
    await apiClient.get<{ data: unknown[] }>('/billing/payments', { params: { limit, offset } })
  ).data;
}

/** Opens a billing-portal session; resolves with the portal's address from `data`. */
export async function openBillingPortal(): Promise<unknown> {
  return (await apiClient.post<{ data?: unknown }>('/billing/billingPortalSession')).data?.data;
}
