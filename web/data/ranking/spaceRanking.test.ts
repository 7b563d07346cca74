import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Space } from '../records';
import {
  applyFocusOverrides,
  buildFocusOverrides,
  editDistance,
  getFocusOverrides,
  matchTerm,
  rankSpacesForGoal,
  relevanceTier,
  scoreSpace,
  tokenizeWords,
  type FocusGoalModel,
} from './spaceRanking';

const now = Date.parse('2025-06-30T12:00:00Z');
const daysAgo = (days: number) => new Date(now - days * 86_400_000).toISOString();
const old = daysAgo(400);

const space = (id: string, title: string, extra: Partial<Space> = {}): Space => ({
  id,
  title,
  updatedAt: old,
  ...extra,
});

const model = (
  terms: [string, number][],
  signals: FocusGoalModel['signals'] = {},
): FocusGoalModel => ({
  keywords: terms.map(([term, weight]) => ({ term, weight })),
  signals,
});

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(now);
});

afterEach(() => {
  vi.useRealTimers();
});

describe('words and matches', () => {
  it.each([
    ['My YouTube Channel', ['my', 'youtube']],
    ['  "Deep-Learning",  (2024)  ', ['deep-learning', '2024']],
    ['Ünïcode café straße', ['nïcode', 'caf', 'straße']],
    ['--- ... !!!', []],
    ['', []],
  ])('tokenizeWords of %j is %j', (text, words) => {
    expect(tokenizeWords(text)).toEqual(words);
  });

  it.each([
    ['', '', 0],
    ['kitten', 'sitting', 3],
    ['data', 'date', 1],
    ['go', 'to', 1],
    ['abc', '', 3],
  ])('editDistance of %j and %j is %i', (a, b, distance) => {
    expect(editDistance(a, b)).toBe(distance);
  });

  it.each<[string, string[], number]>([
    ['rust', ['rust', 'lang'], 1],
    ['ai', ['air', 'fair'], 0.5],
    ['learning', ['learn'], 0.5],
    ['learning', ['lea'], 0],
    ['data', ['date'], 0.3],
    ['go', ['to'], 0.3],
    ['python', ['pythom'], 0],
    ['rust', [], 0],
    ['', ['anything'], 0],
  ])('matchTerm of %j against %j is %d', (term, words, score) => {
    expect(matchTerm(term, words)).toBe(score);
  });

  it.each([
    [0.5, 'high'],
    [0.49, 'medium'],
    [0.25, 'medium'],
    [0.24, 'low'],
  ])('relevanceTier of %d is %s', (score, tier) => {
    expect(relevanceTier(score)).toBe(tier);
  });
});

describe('scoreSpace', () => {
  const three = model([
    ['rust', 9],
    ['async', 6],
    ['tokio', 3],
    ['wasm', 1],
  ]);

  it.each<[string, Space, FocusGoalModel, number]>([
    [
      'matches the top three keywords exactly in its title',
      space('a', 'Rust async Tokio'),
      three,
      1,
    ],
    [
      'scales its weights away',
      space('a', 'Rust async Tokio'),
      model([
        ['rust', 90],
        ['async', 60],
        ['tokio', 30],
      ]),
      1,
    ],
    ['matches one keyword of three', space('a', 'Rust notes'), three, 0.5],
    [
      'weighs title and description with the default weights',
      space('a', 'Rust', { description: 'all about async' }),
      model([
        ['rust', 5],
        ['async', 5],
      ]),
      (0.5 * 0.7 + 0.5 * 0.3) / 1,
    ],
    [
      'weighs title and description with the model weights',
      space('a', 'Rust', { description: 'nothing' }),
      model([['rust', 10]], { titleWeight: 0.4, descriptionWeight: 0.6 }),
      0.4,
    ],
    [
      'counts a blank description as none',
      space('a', 'Rust', { description: '   ' }),
      model([['rust', 10]]),
      1,
    ],
    ['scores 0 without keywords', space('a', 'Rust'), model([]), 0],
    ['scores 0 with only keywords of weight 0', space('a', 'Rust'), model([['rust', 0]]), 0],
    ['lower-cases the terms', space('a', 'rust'), model([['RUST', 10]]), 1],
    [
      'takes an absent title as empty',
      { id: 'x', updatedAt: old } as unknown as Space,
      model([['rust', 10]]),
      0,
    ],
  ])('a space that %s', (_, subject, goal, expected) => {
    expect(scoreSpace(subject, goal, now)).toBeCloseTo(expected, 10);
  });

  it.each<[string, Partial<Space>, FocusGoalModel['signals'], number]>([
    ['updated 29 days ago gets the recency boost', { updatedAt: daysAgo(29) }, {}, 0.08],
    ['updated 30 days ago gets none', { updatedAt: daysAgo(30) }, {}, 0],
    ['dated in the future gets the recency boost', { updatedAt: daysAgo(-3) }, {}, 0.08],
    ['without a date gets none', { updatedAt: undefined }, {}, 0],
    ['with an unreadable date gets none', { updatedAt: 'yesterday-ish' }, {}, 0],
    [
      'with 5 resources and depthBoost gets the depth boost',
      { resourceCount: 5 },
      { depthBoost: true },
      0.08,
    ],
    ['with 5 resources without depthBoost gets none', { resourceCount: 5 }, {}, 0],
    ['with 4 resources gets none', { resourceCount: 4 }, { depthBoost: true }, 0],
    [
      'with 5 shared resources gets the depth boost',
      { sharedResourcesCount: 5 },
      { depthBoost: true },
      0.08,
    ],
    [
      'with a present 0 ignores the shared count',
      { resourceCount: 0, sharedResourcesCount: 9 },
      { depthBoost: true },
      0,
    ],
    [
      'recent and deep gets both',
      { updatedAt: daysAgo(1), resourceCount: 8 },
      { depthBoost: true },
      0.16,
    ],
  ])('a space %s', (_, extra, signals, boost) => {
    expect(
      scoreSpace(space('a', 'Unrelated', extra), model([['rust', 10]], signals), now),
    ).toBeCloseTo(boost, 10);
  });

  it('caps the score at 1 after the boosts', () => {
    const subject = space('a', 'Rust', { updatedAt: daysAgo(1), resourceCount: 9 });
    expect(scoreSpace(subject, model([['rust', 10]], { depthBoost: true }), now)).toBe(1);
  });
});

describe('rankSpacesForGoal', () => {
  const goal = model([
    ['rust', 5],
    ['async', 5],
  ]);

  it('orders by score, keeps equal scores in input order and leaves out the low tier', () => {
    const spaces = [
      space('low', 'Cooking'),
      space('half-1', 'Rust basics'),
      space('full', 'Rust async'),
      space('half-2', 'Async cooking'),
    ];
    expect(rankSpacesForGoal(spaces, goal).map((r) => [r.space.id, r.score, r.tier])).toEqual([
      ['full', 1, 'high'],
      ['half-1', 0.5, 'high'],
      ['half-2', 0.5, 'high'],
    ]);
    expect(rankSpacesForGoal(spaces, goal, true).map((r) => r.space.id)).toEqual([
      'full',
      'half-1',
      'half-2',
      'low',
    ]);
  });

  it('lifts a space updated 29 days ago from 0.45 to 0.53, "high"', () => {
    const subject = space('a', 'Rust', { description: 'notes', updatedAt: daysAgo(29) });
    const [ranked] = rankSpacesForGoal([subject], model([['rust', 10]], { titleWeight: 0.45 }));
    expect(ranked?.score).toBeCloseTo(0.53, 10);
    expect(ranked?.tier).toBe('high');
  });

  it('keeps boosted spaces low when nothing matches: two boosts give 0.16', () => {
    const subject = space('a', 'Cooking', { updatedAt: daysAgo(1), resourceCount: 9 });
    expect(rankSpacesForGoal([subject], model([], { depthBoost: true }))).toEqual([]);
    expect(
      rankSpacesForGoal([subject], model([], { depthBoost: true }), true)[0]?.score,
    ).toBeCloseTo(0.16, 10);
  });

  it('ranks nothing without a model', () => {
    expect(rankSpacesForGoal([space('a', 'Rust')], undefined)).toEqual([]);
  });
});

describe('focus pins', () => {
  it('builds the pins of every goal, empty where the payload has none, the later goal winning', () => {
    expect(
      buildFocusOverrides([
        { id: 'g1', payload: { pinnedSpaceIds: ['a'], removedSpaceIds: 'b' } },
        { id: 'g2' },
        { id: 'g1', payload: { pinnedSpaceIds: ['c'], removedSpaceIds: ['d'] } },
      ]),
    ).toEqual({ g1: { pinned: ['c'], removed: ['d'] }, g2: { pinned: [], removed: [] } });
  });

  it('answers empty pins for a focus without an entry', () => {
    expect(getFocusOverrides({}, '__recent__')).toEqual({ pinned: [], removed: [] });
    expect(getFocusOverrides({ g: { pinned: ['a'], removed: [] } }, 'g')).toEqual({
      pinned: ['a'],
      removed: [],
    });
  });

  it('puts pinned spaces first in pin order, whatever their score, and drops removed ones', () => {
    const all = [
      space('a', 'A'),
      space('b', 'B'),
      space('c', 'C'),
      space('d', 'D'),
      space('shared', 'S'),
    ];
    const ranked = [
      { space: all[0]!, score: 0.9, tier: 'high' as const },
      { space: all[1]!, score: 0.6, tier: 'high' as const },
      { space: all[2]!, score: 0.3, tier: 'medium' as const },
    ];
    const result = applyFocusOverrides(ranked, all, {
      pinned: ['shared', 'missing', 'b', 'd'],
      removed: ['a', 'd'],
    });
    expect(
      result.map((entry) => [entry.space.id, entry.pinned, entry.ranked?.score ?? null]),
    ).toEqual([
      ['shared', true, null],
      ['b', true, 0.6],
      ['d', true, null],
      ['c', false, 0.3],
    ]);
  });
});
