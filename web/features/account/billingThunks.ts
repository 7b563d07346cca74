import { createAsyncThunk } from '@reduxjs/toolkit';
import { logChatActivity } from '../../app/support/chatWidget';
import * as billingService from '../../data/billing/billingService';
import type { SubscriptionStatus } from '../../data/billing/billingService';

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

export const billingThunks = { getSubscriptionStatus };
