import { createSlice } from '@reduxjs/toolkit';

export interface TodayMetrics {
  date: string;
  resourcesSaved: number;
  insightsLearned: number;
  efficiency: number;
}

export interface MetricsSummary {
  totalResourcesSaved: number;
  totalInsightsLearned: number;
  averageEfficiency: number;
  bestEfficiency: number;
}

export interface UserMetricsState {
  today: TodayMetrics;
  summary: MetricsSummary;
  trend: unknown[];
  isLoading: boolean;
  error: string | null;
}

const initialState: UserMetricsState = {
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

const userMetricsSlice = createSlice({ name: 'userMetrics', initialState, reducers: {} });

export const userMetricsReducer = userMetricsSlice.reducer;
