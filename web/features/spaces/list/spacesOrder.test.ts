import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FocusGoal } from '../../../data/focus/userMemory';
import { buildFocusOverrides } from '../../../data/ranking/spaceRanking';
import type { Space } from '../../../data/records';
import {
  displayOrder,
  groupByMonth,
  spacesPager,
  uniqueById,
  undatedMonthKey,
} from './spacesOrder';

const now = new Date(2025, 5, 15, 12).getTime();
const daysAgo = (days: number) => new Date(now - days * 86_400_000).toISOString();

function space(id: string, extra: Partial<Space> = {}): Space {
  return { id, title: id, updatedAt: daysAgo(100), ...extra };
}

const ids = (list: Space[]) => list.map((entry) => entry.id);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(now);
});
afterEach(() => vi.useRealTimers());

describe('the display order', () => {
  const order = (
    filtered: Space[],
    focusId: string | null,
    goals: FocusGoal[] = [],
    allSpaces: Space[] = [],
  ) =>
    ids(
      displayOrder({ filtered, focusId, goals, overrides: buildFocusOverrides(goals), allSpaces }),
    );

  it('puts the newest first without a focus, and cuts Recent to the twenty newest', () => {
    const spaces = Array.from({ length: 25 }, (_, i) => space(`s${i}`, { updatedAt: daysAgo(i) }));
    const shuffled = [...spaces].reverse();
    expect(order(shuffled, null)).toEqual(ids(spaces));
    expect(order(shuffled, '__recent__')).toEqual(ids(spaces.slice(0, 20)));
    const undated = space('undated', { updatedAt: 'not a date' });
    expect(order([undated, spaces[3]!], null)).toEqual(['s3', 'undated']);
  });

  const model = { keywords: [{ term: 'jazz', weight: 10 }] };
  const goal = (payload: FocusGoal['payload']): FocusGoal => ({ id: 'g1', payload });
  const jazz = space('jazz', { title: 'Jazz harmony' });
  const jazzToo = space('jazzToo', { title: 'Jazz history' });
  const cooking = space('cooking', { title: 'Cooking' });
  const bread = space('bread', { title: 'Bread' });

  it('falls back to newest first for a goal without a model or a focus that names no goal', () => {
    const newer = space('newer', { updatedAt: daysAgo(1) });
    expect(order([cooking, newer], 'g1', [goal({ shortName: 'Jazz' })])).toEqual([
      'newer',
      'cooking',
    ]);
    expect(order([cooking, newer], 'missing', [goal({ model })])).toEqual(['newer', 'cooking']);
  });

  it('ranks by the goal, pins first in pin order, drops removed and skips unknown pins', () => {
    const goals = [
      goal({
        model,
        pinnedSpaceIds: ['bread', 'nowhere', 'cooking'],
        removedSpaceIds: ['jazzToo', 'cooking'],
      }),
    ];
    // "bread" is pinned though the search left it out: pins are looked up in the full list.
    const filtered = [cooking, jazzToo, jazz];
    expect(order(filtered, 'g1', goals, [jazz, jazzToo, cooking, bread])).toEqual([
      'bread',
      'cooking',
      'jazz',
    ]);
    // Without the full list the pins come from the filtered list.
    expect(order(filtered, 'g1', goals)).toEqual(['cooking', 'jazz']);
    // Without pins: ranked spaces only, low scores gone.
    expect(order(filtered, 'g1', [goal({ model })])).toEqual(['jazzToo', 'jazz']);
  });
});

describe('uniqueById', () => {
  it('keeps the first of each id, so an own space wins over its shared copy', () => {
    const own = space('a', { title: 'own' });
    const sharedCopy = space('a', { title: 'shared' });
    expect(uniqueById([own, space('b'), sharedCopy])).toEqual([own, space('b')]);
  });
});

describe('month groups', () => {
  it('groups by local month, latest first, keeping list order within, labelled "MMM. yyyy"', () => {
    const list = [
      space('mar2', { updatedAt: new Date(2025, 2, 20).toISOString() }),
      space('mar1', { updatedAt: new Date(2025, 2, 2).toISOString() }),
      space('jan', { updatedAt: new Date(2025, 0, 31, 23, 30).toISOString() }),
      space('dec', { updatedAt: new Date(2024, 11, 1).toISOString() }),
      space('none', { updatedAt: null }),
    ];
    const groups = groupByMonth(list);
    expect(groups.map((g) => [g.monthKey, g.label, ids(g.spaces)])).toEqual([
      ['2025-03', 'Mar. 2025', ['mar2', 'mar1']],
      ['2025-01', 'Jan. 2025', ['jan']],
      ['2024-12', 'Dec. 2024', ['dec']],
      [undatedMonthKey, 'Undated', ['none']],
    ]);
    expect(groupByMonth([])).toEqual([]);
  });
});

describe('the pager', () => {
  it.each([
    [1, 100, 100, null],
    [1, 100, 250, { range: '1–100 of 250', canGoBack: false, canGoForward: true }],
    [2, 100, 250, { range: '101–200 of 250', canGoBack: true, canGoForward: true }],
    [3, 100, 250, { range: '201–250 of 250', canGoBack: true, canGoForward: false }],
    [2, 50, 100, { range: '51–100 of 100', canGoBack: true, canGoForward: false }],
  ])('page %i of limit %i over %i', (page, limit, total, expected) => {
    expect(spacesPager(page, limit, total)).toEqual(expected);
  });
});
