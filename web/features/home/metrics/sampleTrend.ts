import type { MetricsTrendPoint } from '../../../data/metrics/metricsService';
import type { MetricsPeriod } from './metricsPeriods';

export interface TrendSeries {
  saved: number[];
  learned: number[];
  efficiency: number[];
}

/** How many points each longer period's sparklines show. */
const pointsShown: Record<Exclude<MetricsPeriod, '7 days'>, number> = {
  '30 days': 4,
  '60 days': 8,
  '90 days': 12,
  '1 year': 12,
};

const valueOf = (value: unknown): number =>
  typeof value === 'number' && Number.isFinite(value) ? value : 0;

/**
 * The three series the metrics panel draws from a trend (oldest first):
 * the last seven points for "7 days"; for a longer period, a few points
 * spread evenly from the first to the last (repeating points of a trend
 * shorter than that; a trend of one point gives that point once).
 */
export function sampleTrend(
  trend: readonly MetricsTrendPoint[] | null | undefined,
  period: MetricsPeriod,
): TrendSeries {
  const series: TrendSeries = { saved: [], learned: [], efficiency: [] };
  if (!trend?.length) return series;
  const n = trend.length;
  let picked: (MetricsTrendPoint | undefined)[];
  if (period === '7 days') {
    picked = trend.slice(-7);
  } else if (n === 1) {
    picked = [trend[0]];
  } else {
    const k = Math.min(pointsShown[period], 12);
    picked = Array.from({ length: k }, (_, i) => {
      const index = Math.floor((i / (k - 1)) * (n - 1));
      return trend[Math.min(index, n - 1)];
    });
  }
  for (const point of picked) {
    series.saved.push(valueOf(point?.resourcesSaved));
    series.learned.push(valueOf(point?.insightsLearned));
    series.efficiency.push(valueOf(point?.efficiency));
  }
  return series;
}
