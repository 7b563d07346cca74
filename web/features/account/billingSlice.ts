import { createSlice } from '@reduxjs/toolkit';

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

const billingSlice = createSlice({ name: 'billing', initialState, reducers: {} });

export const billingReducer = billingSlice.reducer;
