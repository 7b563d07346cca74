import { formatDistance } from 'date-fns';
import { getResourceTypeFromUrl } from '../../../data/links/linkKinds';
import type { LearningCounts, RecentResource } from '../../../data/records';

/** How many resources the list shows. */
export const learningListSize = 10;

const timeOf = (resource: RecentResource): number | null => {
  if (!resource.createdAt) return null;
  const time = new Date(resource.createdAt).getTime();
  return Number.isNaN(time) ? null : time;
};

/**
 * The rows of the list: the shown list (the shuffled one while there is
 * one), newest first, at most ten. A resource without a readable creation
 * time compares as equal to every other, so it keeps its place in the list
 * and the others are ordered around it.
 */
export function learningRows(
  recent: readonly RecentResource[],
  shuffled: readonly RecentResource[] | null,
): RecentResource[] {
  const list = shuffled ?? recent;
  const dated = list
    .map((resource, index) => ({ resource, index, time: timeOf(resource) }))
    .filter(
      (entry): entry is { resource: RecentResource; index: number; time: number } =>
        entry.time !== null,
    );
  const newestFirst = [...dated].sort((a, b) => b.time - a.time || a.index - b.index);
  const rows = [...list];
  newestFirst.forEach((entry, i) => {
    rows[dated[i]!.index] = entry.resource;
  });
  return rows.slice(0, learningListSize);
}

export interface LearningProgress {
  learned: number;
  total: number;
  /** learned ÷ total × 100; 0 when nothing is counted. */
  percentage: number;
}

const count = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

/** How far the user got through a resource's analysis branches. */
export function learningProgress(counts: LearningCounts | null | undefined): LearningProgress {
  if (!counts) return { learned: 0, total: 0, percentage: 0 };
  const learned = count(counts.Learned);
  const total = Object.values(counts).reduce<number>((sum, value) => sum + count(value), 0);
  return { learned, total, percentage: total > 0 ? (learned / total) * 100 : 0 };
}

/** The duration in whole minutes, followed by " mins". */
export function durationText(seconds: unknown): string {
  return `${Math.floor(count(seconds) / 60)} mins`;
}

/** How long ago the resource was saved, as date-fns words it ("3 days ago"); null when unreadable. */
export function savedAgo(resource: RecentResource, now: Date = new Date()): string | null {
  const time = timeOf(resource);
  if (time === null) return null;
  return formatDistance(time, now, { addSuffix: true });
}

/** The kind the type tag is classed with: that of the link, else the stored type, in lower case. */
export function tagKind(resource: RecentResource): string {
  return resource.link
    ? getResourceTypeFromUrl(resource.link).toLowerCase()
    : String(resource.resourceType ?? '').toLowerCase();
}
