import { createAsyncThunk } from '@reduxjs/toolkit';
import toast from 'react-hot-toast';
import { answerText } from '../../data/api/failures';
import { logChatActivity } from '../../shared/support/chatWidget';
import * as billingService from '../../data/billing/billingService';
import type { SubscriptionChange, SubscriptionStatus } from '../../data/billing/billingService';

/** The failure toast of a cancel or an update: the back end's message, else the request's own. */
function changeFailed(error: unknown, fallback: string) {
  toast.error(answerText(error, 'message') ?? ownMessage(error) ?? fallback);
}
import { ownMessage, planThunks } from '../../data/billing/billingThunks';

/**
 * Reads the signed-in user's current subscription and usage. A subscription
 * that arrives while the store held none is logged with the support widget.
 */
const getSubscriptionStatus = createAsyncThunk<SubscriptionStatus, void>(
  'billing/getSubscriptionStatus',
  async (_argument, { getState }) => {
    const status = (await billingService.getSubscriptionStatus()).data;
    const held = (getState() as { billing?: { subscription?: unknown } }).billing?.subscription;
    if (status?.subscription != null && held == null) logChatActivity('subscription_created');
    return status;
  },
);

/**
 * Changes the current subscription. Whether the change succeeds or not, the
 * subscription is read again; a refusal shows the back end's message.
 */
const updateSubscription = createAsyncThunk<unknown, SubscriptionChange>(
  'billing/updateSubscription',
  async (change, { dispatch }) => {
    let body: unknown;
    try {
      body = await billingService.updateSubscription(change);
    } catch (error) {
      toast.error(
        answerText(error, 'message') ?? ownMessage(error) ?? 'Failed to change subscription',
      );
      void dispatch(getSubscriptionStatus());
      throw error;
    }
    void dispatch(getSubscriptionStatus());
    toast.success('Subscription updated successfully');
    return body;
  },
);

/**
 * Cancels the current subscription (at the period's end unless told
 * otherwise); like an update, the subscription is read again either way.
 */
const cancelSubscription = createAsyncThunk<unknown, { cancelAtPeriodEnd?: boolean } | undefined>(
  'billing/cancelSubscription',
  async (argument, { dispatch }) => {
    let body: unknown;
    try {
      body = await billingService.cancelSubscription(argument?.cancelAtPeriodEnd ?? true);
    } catch (error) {
      changeFailed(error, 'Failed to cancel subscription');
      void dispatch(getSubscriptionStatus());
      throw error;
    }
    void dispatch(getSubscriptionStatus());
    toast.success('Subscription updated successfully');
    return body;
  },
);

/** One page of the payment records (ten from the first by default). */
const getPaymentHistory = createAsyncThunk<
  unknown[],
  { limit?: number; offset?: number } | undefined
>('billing/getPaymentHistory', async (argument) => {
  return (await billingService.getPaymentHistory(argument?.limit ?? 10, argument?.offset ?? 0))
    .data;
});

export const billingThunks = {
  ...planThunks,
  getSubscriptionStatus,
  cancelSubscription,
  updateSubscription,
  getPaymentHistory,
};
