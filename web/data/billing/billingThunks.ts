import { createAsyncThunk } from '@reduxjs/toolkit';
import toast from 'react-hot-toast';
import { answerText } from '../api/failures';
import * as billingService from './billingService';
import type { CheckoutRequest, CheckoutSession, Plan } from './billingService';

/** The message of a failed request's own error, if it has one. */
export const ownMessage = (error: unknown) =>
  error instanceof Error && error.message !== '' ? error.message : undefined;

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

/** The plan and checkout thunks that any screen may dispatch. */
export const planThunks = { getPlans, createCheckoutSession };
