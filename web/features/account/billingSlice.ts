import { createSlice } from '@reduxjs/toolkit';
import { failureText } from '../../app/api/failures';
import { billingThunks } from './billingThunks';

export interface BillingState {
  subscription: unknown | null;
  availablePlans: unknown[];
  userPlan: unknown | null;
  paymentHistory: unknown[];
  currentInvoice: unknown | null;
  checkoutSession: unknown | null;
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

const billingSlice = createSlice({
  name: 'billing',
  initialState,
  reducers: {},
  extraReducers: (builder) => {
    builder
      .addCase(billingThunks.getSubscriptionStatus.pending, (state) => {
        state.isLoading = true;
        state.error = null;
      })
      .addCase(billingThunks.getSubscriptionStatus.fulfilled, (state, action) => {
        state.isLoading = false;
        state.subscription = action.payload?.subscription ?? null;
        state.usage = action.payload?.usage ?? null;
        state.lastUpdated = new Date().toISOString();
      })
      .addCase(billingThunks.getSubscriptionStatus.rejected, (state, action) => {
        state.isLoading = false;
        state.error = failureText(action, 'Failed to fetch subscription status');
      });
  },
});

export const billingReducer = billingSlice.reducer;
