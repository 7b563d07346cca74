import { describe, expect, it } from 'vitest';
import { nextLearningCounts, type MissingCountsRule } from './learningCounts';
import type { LearningCounts } from './records';

describe('nextLearningCounts', () => {
  it.each<
    [string, LearningCounts | undefined, 'Learned' | 'New', MissingCountsRule, LearningCounts]
  >([
    [
      'raises Learned and lowers New',
      { Learned: 0, New: 2 },
      'Learned',
      'startAtZero',
      { Learned: 1, New: 1 },
    ],
    [
      'raises New and lowers Learned',
      { Learned: 3, New: 0 },
      'New',
      'countTheStatus',
      { Learned: 2, New: 1 },
    ],
    [
      'never lowers a count below 0',
      { Learned: 0, New: 0 },
      'Learned',
      'startAtZero',
      { Learned: 1, New: 0 },
    ],
    [
      'counts a missing count as 0',
      { InProgress: 2 },
      'New',
      'startAtZero',
      { InProgress: 2, Learned: 0, New: 1 },
    ],
    [
      'starts the open space without counts at zero',
      undefined,
      'Learned',
      'startAtZero',
      { Learned: 0, New: 0 },
    ],
    [
      'starts the open resource without counts at the status',
      undefined,
      'Learned',
      'countTheStatus',
      { Learned: 1, New: 0 },
    ],
    [
      'counts "New" for the open resource without counts',
      undefined,
      'New',
      'countTheStatus',
      { Learned: 0, New: 1 },
    ],
  ])('%s', (_, current, learningStatus, missing, expected) => {
    expect(nextLearningCounts(current, { learningStatus }, missing)).toEqual(expected);
  });

  it('takes given counts exactly, whatever the rule', () => {
    const given = { Learned: 5, New: 0 };
    expect(
      nextLearningCounts(
        { Learned: 1 },
        { learningCounts: given, learningStatus: 'New' },
        'countTheStatus',
      ),
    ).toBe(given);
  });
});
