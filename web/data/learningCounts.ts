import type { LearningCounts, LearningStatus } from './records';

/** The payload of "spaces/updateResourceLearningCount": new counts, or the status a branch moved to. */
export interface LearningCountChange {
  spaceId: string;
  resourceId: string;
  learningCounts?: LearningCounts | null;
  learningStatus?: LearningStatus | string | null;
}

/** Which counts a resource without any starts from. */
export type MissingCountsRule = 'startAtZero' | 'countTheStatus';

function step(count: number | undefined, up: boolean): number {
  const value = count ?? 0;
  return up ? value + 1 : Math.max(0, value - 1);
}

/**
 * The learning counts of a resource after one branch changed its status:
 * the payload's counts when it carries some; else the resource's counts with
 * the status's own count raised and the other lowered (never below 0); else
 * fresh counts, by `missing`: both 0 ("startAtZero", the open space's rule),
 * or 1 for the given status ("countTheStatus", the open resource's rule).
 */
export function nextLearningCounts(
  current: LearningCounts | null | undefined,
  change: Pick<LearningCountChange, 'learningCounts' | 'learningStatus'>,
  missing: MissingCountsRule,
): LearningCounts {
  if (change.learningCounts) return change.learningCounts;
  const learned = change.learningStatus === 'Learned';
  const isNew = change.learningStatus === 'New';
  if (current) {
    return { ...current, Learned: step(current.Learned, learned), New: step(current.New, isNew) };
  }
  if (missing === 'startAtZero') return { Learned: 0, New: 0 };
  return { Learned: learned ? 1 : 0, New: isNew ? 1 : 0 };
}
