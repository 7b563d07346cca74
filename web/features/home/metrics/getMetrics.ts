import { createAsyncThunk } from '@reduxjs/toolkit';
import { lightFormat } from 'date-fns';
import {
  fetchLearningMetrics,
  type LearningMetrics,
  type MetricsRequest,
} from '../../../data/metrics/metricsService';

/** The learning figures of a period ending today; failures pass the HTTP client's error on. */
export const getMetrics = createAsyncThunk<LearningMetrics, MetricsRequest>(
  'userMetrics/getMetrics',
  (request, { signal }) => fetchLearningMetrics(request, signal),
);

/**
 * The request for the `days` up to the user's own today: the date on the
 * user's clock (not the UTC date, which is already tomorrow or still
 * yesterday for much of the world part of the day) and the clock's distance
 * from UTC, by which the back end tells the user's days apart.
 */
export function metricsRequestFor(days: number, now: Date = new Date()): MetricsRequest {
  return {
    duration: days,
    userLocalDate: lightFormat(now, 'yyyy-MM-dd'),
    utcOffsetMinutes: -now.getTimezoneOffset(),
  };
}
