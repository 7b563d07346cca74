import { apiClient } from '../api/apiClient';

/** The figures of the requested day. */
export interface TodayMetrics {
  date: string;
  resourcesSaved: number;
  insightsLearned: number;
  efficiency: number;
}

/** Totals over the requested period. */
export interface MetricsSummary {
  totalResourcesSaved: number;
  totalInsightsLearned: number;
  averageEfficiency: number;
  bestEfficiency: number;
}

/** One point of the period's trend; a missing value counts as 0. */
export interface MetricsTrendPoint {
  resourcesSaved?: number;
  insightsLearned?: number;
  efficiency?: number;
  [field: string]: unknown;
}

/** The answer of the metrics endpoint, at the top level of the body. */
export interface LearningMetrics {
  today: TodayMetrics;
  summary: MetricsSummary;
  /** Oldest first. */
  trend: MetricsTrendPoint[];
}

export interface MetricsRequest {
  /** Days of the period; 7 when absent or 0. */
  duration?: number;
  /** The last day of the period, the user's own date, written yyyy-MM-dd. */
  userLocalDate: string;
  /** How far east of UTC the user's clock is, so the back end counts the user's own days. */
  utcOffsetMinutes?: number;
}

export const defaultMetricsDays = 7;

/** The user's learning figures over the period that ends on their local date. */
export async function fetchLearningMetrics(
  { duration, userLocalDate, utcOffsetMinutes }: MetricsRequest,
  signal?: AbortSignal,
): Promise<LearningMetrics> {
  const params: Record<string, unknown> = {
    selectedDate: userLocalDate,
    duration: duration || defaultMetricsDays,
  };
  if (utcOffsetMinutes !== undefined) params.utcOffsetMinutes = utcOffsetMinutes;
  return (await apiClient.get<LearningMetrics>('/resources/metrics', { params, signal })).data;
}
