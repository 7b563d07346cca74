import { describe, expect, it } from 'vitest';
import type { MetricsTrendPoint } from '../../../data/metrics/metricsService';
import type { MetricsPeriod } from './metricsPeriods';
import { sampleTrend } from './sampleTrend';

/** A trend whose point i saved i resources, learned 10·i insights and had efficiency i / 10. */
const trendOf = (n: number): MetricsTrendPoint[] =>
  Array.from({ length: n }, (_, i) => ({
    resourcesSaved: i,
    insightsLearned: 10 * i,
    efficiency: i / 10,
  }));

describe('sampleTrend', () => {
  it.each<[string, MetricsTrendPoint[] | null | undefined, MetricsPeriod, number[]]>([
    ['an absent trend', undefined, '7 days', []],
    ['a null trend', null, '30 days', []],
    ['an empty trend', [], '1 year', []],
    ['the last 7 of 30 points under 7 days', trendOf(30), '7 days', [23, 24, 25, 26, 27, 28, 29]],
    ['all of a shorter trend under 7 days', trendOf(3), '7 days', [0, 1, 2]],
    ['points 0, 9, 19 and 29 of 30 under 30 days', trendOf(30), '30 days', [0, 9, 19, 29]],
    ['8 points under 60 days', trendOf(60), '60 days', [0, 8, 16, 25, 33, 42, 50, 59]],
    [
      '12 of 90 points under 90 days',
      trendOf(90),
      '90 days',
      [0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 89],
    ],
    [
      '12 of 365 points under 1 year',
      trendOf(365),
      '1 year',
      [0, 33, 66, 99, 132, 165, 198, 231, 264, 297, 330, 364],
    ],
    ['the first of two points three times, then the second', trendOf(2), '30 days', [0, 0, 0, 1]],
    ['a lone point once', trendOf(1), '90 days', [0]],
  ])('%s', (_name, trend, period, indices) => {
    expect(sampleTrend(trend, period)).toEqual({
      saved: indices,
      learned: indices.map((i) => 10 * i),
      efficiency: indices.map((i) => i / 10),
    });
  });

  it('counts missing, zero and unreadable values as 0', () => {
    const trend = [
      { resourcesSaved: 2 },
      { insightsLearned: 0, efficiency: null },
      { resourcesSaved: 'three', efficiency: Number.NaN },
    ] as unknown as MetricsTrendPoint[];
    expect(sampleTrend(trend, '7 days')).toEqual({
      saved: [2, 0, 0],
      learned: [0, 0, 0],
      efficiency: [0, 0, 0],
    });
  });
});
