/** The periods of the metrics panel's menu, in menu order, with the days sent for each. */
export const metricsPeriods = [
  { label: '7 days', days: 7 },
  { label: '30 days', days: 30 },
  { label: '60 days', days: 60 },
  { label: '90 days', days: 90 },
  { label: '1 year', days: 365 },
] as const;

export type MetricsPeriod = (typeof metricsPeriods)[number]['label'];

export const defaultMetricsPeriod: MetricsPeriod = '7 days';

export function periodDays(period: MetricsPeriod): number {
  return metricsPeriods.find((entry) => entry.label === period)?.days ?? 7;
}
