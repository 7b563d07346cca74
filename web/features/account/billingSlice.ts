import { createSlice } from '@reduxjs/toolkit';
import type { RootState } from '../../app/store';
import { failureText } from '../../data/api/failures';
import { isSubscription } from '../../data/billing/billingService';
import type { CheckoutSession, Plan, Subscription } from '../../data/billing/billingService';
import { billingThunks, onBillingActivity } from '../../data/billing/billingThunks';
import { logChatActivity } from '../../shared/support/chatWidget';

// The account's billing activity is logged with the support widget.
onBillingActivity(logChatActivity);

export interface BillingState {
  subscription: Subscription | null;
  availablePlans: Plan[];
  userPlan: unknown | null;
  paymentHistory: unknown[];
  currentInvoice: unknown | null;
  checkoutSession: CheckoutSession | null;
  isLoading: boolean;
  isPlansLoading: boolean;
  error: string | null;
  lastUpdated: string | null;
  usage: unknown | null;
}

const initialState: BillingState = {
  subscription: null,
  availablePlans: [],
  userPlan: null,
  paymentHistory: [],
  currentInvoice: null,
  checkoutSession: null,
  isLoading: false,
  isPlansLoading: false,
  error: null,
  lastUpdated: null,
  usage: null,
};

/**
 * The subscription record a cancel or update answer carries, itself or in
 * its `data`; anything else leaves the held subscription as it is until
 * the reload that follows every change replaces it.
 */
export function changedSubscription(body: unknown, held: Subscription | null): Subscription | null {
  if (isSubscription(body)) return body;
  const data = (body as { data?: unknown } | null | undefined)?.data;
  return isSubscription(data) ? data : held;
}

const billingSlice = createSlice({
  name: 'billing',
  initialState,
  reducers: {
    /** Forgets the checkout session, once the window is on its way there. */
    clearCheckoutSession: (state) => {
      state.checkoutSession = null;
    },
  },
  extraReducers: (builder) => {
    builder
      .addCase(billingThunks.getPlans.pending, (state) => {
        state.isPlansLoading = true;
        state.error = null;
      })
      .addCase(billingThunks.getPlans.fulfilled, (state, action) => {
        state.isPlansLoading = false;
        state.availablePlans = action.payload;
        state.error = null;
      })
      .addCase(billingThunks.getPlans.rejected, (state, action) => {
        state.isPlansLoading = false;
        state.error = failureText(action, 'Failed to fetch available plans');
      })
      .addCase(billingThunks.createCheckoutSession.pending, (state) => {
        state.isLoading = true;
        state.error = null;
      })
      .addCase(billingThunks.createCheckoutSession.fulfilled, (state, action) => {
        state.isLoading = false;
        state.checkoutSession = action.payload;
        state.error = null;
      })
      .addCase(billingThunks.createCheckoutSession.rejected, (state, action) => {
        state.isLoading = false;
        state.error = failureText(action, 'Failed to create checkout session');
      })
      .addCase(billingThunks.updateSubscription.pending, (state) => {
        state.isLoading = true;
        state.error = null;
      })
      .addCase(billingThunks.updateSubscription.fulfilled, (state, action) => {
        state.isLoading = false;
        state.subscription = changedSubscription(action.payload, state.subscription);
        state.error = null;
      })
      .addCase(billingThunks.updateSubscription.rejected, (state, action) => {
        state.isLoading = false;
        state.error = failureText(action, 'Failed to change subscription');
      })
      .addCase(billingThunks.cancelSubscription.pending, (state) => {
        state.isLoading = true;
        state.error = null;
      })
      .addCase(billingThunks.cancelSubscription.fulfilled, (state, action) => {
        state.isLoading = false;
        state.subscription = changedSubscription(action.payload, state.subscription);
        state.error = null;
      })
      .addCase(billingThunks.cancelSubscription.rejected, (state, action) => {
        state.isLoading = false;
        state.error = failureText(action, 'Failed to cancel subscription');
      })
      .addCase(billingThunks.getPaymentHistory.pending, (state) => {
        state.isLoading = true;
        state.error = null;
      })
      .addCase(billingThunks.getPaymentHistory.fulfilled, (state, action) => {
        state.isLoading = false;
        state.paymentHistory = Array.isArray(action.payload) ? action.payload : [];
        state.error = null;
      })
      .addCase(billingThunks.getPaymentHistory.rejected, (state, action) => {
        state.isLoading = false;
        state.error = failureText(action, 'Failed to fetch payment history');
      })
      .addCase(billingThunks.getSubscriptionStatus.pending, (state) => {
        state.isLoading = true;
        state.error = null;
      })
      .addCase(billingThunks.getSubscriptionStatus.fulfilled, (state, action) => {
        state.isLoading = false;
        state.subscription = action.payload?.subscription ?? null;
        state.usage = action.payload?.usage ?? null;
        state.error = null;
        state.lastUpdated = new Date().toISOString();
      })
      .addCase(billingThunks.getSubscriptionStatus.rejected, (state, action) => {
        state.isLoading = false;
        state.error = failureText(action, 'Failed to fetch subscription status');
      });
  },
});

export const billingReducer = billingSlice.reducer;
export const { clearCheckoutSession } = billingSlice.actions;

export const selectSubscription = (state: RootState) => state.billing.subscription;
export const selectAvailablePlans = (state: RootState) => state.billing.availablePlans;
export const selectPaymentHistory = (state: RootState) => state.billing.paymentHistory;
export const selectCheckoutSession = (state: RootState) => state.billing.checkoutSession;
export const selectBillingLoading = (state: RootState) => state.billing.isLoading;
export const selectBillingError = (state: RootState) => state.billing.error;
export const selectPlansLoading = (state: RootState) => state.billing.isPlansLoading;
