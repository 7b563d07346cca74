import { createSlice } from '@reduxjs/toolkit';
import { failureText } from '../../data/api/failures';
import type {
  MetricsSummary,
  MetricsTrendPoint,
  TodayMetrics,
} from '../../data/metrics/metricsService';
import { getMetrics } from './metrics/getMetrics';

export type { MetricsSummary, MetricsTrendPoint, TodayMetrics };

export interface UserMetricsState {
  today: TodayMetrics;
  summary: MetricsSummary;
  trend: MetricsTrendPoint[];
  isLoading: boolean;
  error: string | null;
}

export const initialUserMetricsState: UserMetricsState = {
  today: { date: '', resourcesSaved: 0, insightsLearned: 0, efficiency: 0 },
  summary: {
    totalResourcesSaved: 0,
    totalInsightsLearned: 0,
    averageEfficiency: 0,
    bestEfficiency: 0,
  },
  trend: [],
  isLoading: false,
  error: null,
};

const userMetricsSlice = createSlice({
  name: 'userMetrics',
  initialState: initialUserMetricsState,
  reducers: {},
  extraReducers: (builder) => {
    builder
      .addCase(getMetrics.pending, (state) => {
        state.isLoading = true;
        state.error = null;
      })
      .addCase(getMetrics.fulfilled, (state, action) => {
        state.isLoading = false;
        state.today = action.payload?.today ?? state.today;
        state.summary = action.payload?.summary ?? state.summary;
        state.trend = action.payload?.trend ?? state.trend;
      })
      .addCase(getMetrics.rejected, (state, action) => {
        state.isLoading = false;
        // A request given up by its screen leaves the figures and the error as they were.
        if (action.meta.aborted) return;
        state.error = failureText(action, 'Failed to fetch metrics');
      });
  },
});

export const userMetricsReducer = userMetricsSlice.reducer;

type WithUserMetrics = { userMetrics: UserMetricsState };

export const selectTodayMetrics = (state: WithUserMetrics) => state.userMetrics.today;
export const selectMetricsSummary = (state: WithUserMetrics) => state.userMetrics.summary;
export const selectMetricsTrend = (state: WithUserMetrics) => state.userMetrics.trend;
