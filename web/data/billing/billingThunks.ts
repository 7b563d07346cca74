import { createAsyncThunk } from '@reduxjs/toolkit';
import toast from 'react-hot-toast';
import { answerText } from '../api/failures';
import * as billingService from './billingService';
import type {
  CheckoutRequest,
  CheckoutSession,
  Plan,
  SubscriptionChange,
  SubscriptionStatus,
} from './billingService';

/** The message of a failed request's own error, if it has one. */
export const ownMessage = (error: unknown) =>
  error instanceof Error && error.message !== '' ? error.message : undefined;

/** The failure toast of a cancel or an update: the back end's message, else the request's own. */
function changeFailed(error: unknown, fallback: string) {
  toast.error(answerText(error, 'message') ?? ownMessage(error) ?? fallback);
}

// The account's billing activity ("subscription_created") goes to whoever
// listens: the support widget, which the account screens connect. Until
// then it goes nowhere.
let reportActivity: (eventName: string) => void = () => undefined;

/** Sends the billing thunks' activity events to `listener` from now on. */
export function onBillingActivity(listener: (eventName: string) => void): void {
  reportActivity = listener;
}

/** The offered plans. */
const getPlans = createAsyncThunk<Plan[], void>('billing/getPlans', async () => {
  return (await billingService.getPlans()).data;
});

/**
 * Asks the back end for a checkout session of one price. A refusal shows the
 * back end's own text as an error toast; the thunk rejects with the request's
 * error either way.
 */
const createCheckoutSession = createAsyncThunk<CheckoutSession, CheckoutRequest>(
  'billing/createCheckoutSession',
  async (request) => {
    try {
      return (await billingService.createCheckoutSession(request)).data;
    } catch (error) {
      toast.error(
        answerText(error, 'error') ??
          answerText(error, 'message') ??
          ownMessage(error) ??
          'Failed to create checkout session',
      );
      throw error;
    }
  },
);

/**
 * Reads the signed-in user's current subscription and usage. A subscription
 * that arrives while the store held none is logged with the support widget.
 */
const getSubscriptionStatus = createAsyncThunk<SubscriptionStatus, void>(
  'billing/getSubscriptionStatus',
  async (_argument, { getState }) => {
    const status = (await billingService.getSubscriptionStatus()).data;
    const held = (getState() as { billing?: { subscription?: unknown } }).billing?.subscription;
    if (status?.subscription != null && held == null) reportActivity('subscription_created');
    return status;
  },
);

/**
 * A thunk that sends one change of the current subscription. Whether the
 * change succeeds or not, the subscription is read again; a refusal shows
 * the back end's message, a success the success toast, and the thunk
 * settles with the answer body or rejects with the request's error.
 */
function subscriptionChange<Argument>(
  type: string,
  send: (argument: Argument) => Promise<unknown>,
  fallback: string,
) {
  return createAsyncThunk<unknown, Argument>(type, async (argument, { dispatch }) => {
    let body: unknown;
    try {
      body = await send(argument);
    } catch (error) {
      changeFailed(error, fallback);
      throw error;
    } finally {
      void dispatch(getSubscriptionStatus());
    }
    toast.success('Subscription updated successfully');
    return body;
  });
}

/** Changes the current subscription's base plan or seats. */
const updateSubscription = subscriptionChange<SubscriptionChange>(
  'billing/updateSubscription',
  (change) => billingService.updateSubscription(change),
  'Failed to change subscription',
);

/** Cancels the current subscription, at the period's end unless told otherwise. */
const cancelSubscription = subscriptionChange<{ cancelAtPeriodEnd?: boolean } | undefined>(
  'billing/cancelSubscription',
  (argument) => billingService.cancelSubscription(argument?.cancelAtPeriodEnd ?? true),
  'Failed to cancel subscription',
);

/** One page of the payment records (ten from the first by default). */
const getPaymentHistory = createAsyncThunk<
  unknown[],
  { limit?: number; offset?: number } | undefined
>('billing/getPaymentHistory', async (argument) => {
  return (await billingService.getPaymentHistory(argument?.limit ?? 10, argument?.offset ?? 0))
    .data;
});

/** The plan and checkout thunks, which the onboarding screens dispatch too. */
export const planThunks = { getPlans, createCheckoutSession };

export const billingThunks = {
  ...planThunks,
  getSubscriptionStatus,
  cancelSubscription,
  updateSubscription,
  getPaymentHistory,
};
