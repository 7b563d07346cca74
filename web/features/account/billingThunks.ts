import { createAsyncThunk } from '@reduxjs/toolkit';
import { apiClient } from '../../app/api/apiClient';
import { logChatActivity } from '../../app/support/chatWidget';

export interface SubscriptionStatus {
  subscription: unknown | null;
  usage: unknown | null;
}

/**
 * Reads the signed-in user's current subscription and usage. A subscription
 * that arrives while the store held none is logged with the support widget.
 */
const getSubscriptionStatus = createAsyncThunk<SubscriptionStatus, void>(
  'billing/getSubscriptionStatus',
  async (_argument, { getState }) => {
    const response = await apiClient.get<{ data: SubscriptionStatus }>('/billing/subscription');
    const status = response.data.data;
    const held = (getState() as { billing?: { subscription?: unknown } }).billing?.subscription;
    if (status?.subscription != null && held == null) logChatActivity('subscription_created');
    return status;
  },
);

export const billingThunks = { getSubscriptionStatus };
