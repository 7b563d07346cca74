import { describe, expect, it } from 'vitest';
import type { Reaction } from '../../data/threads/threadRecords';
import { reactionSummary, reactionToggle } from './reactionRules';

describe('the reaction rules', () => {
  it('summarises reactions per emoji in order of first use, marking the own one', () => {
    const reactions: Reaction[] = [
      { id: 'r1', emoji: '👍', userId: 'u-bea' },
      { id: 'r2', emoji: '🎉', userId: 'u-ada' },
      { id: 'r3', emoji: '👍', userId: 'u-ada' },
    ];
    expect(reactionSummary(reactions, 'u-ada')).toEqual([
      { emoji: '👍', count: 2, ownReactionId: 'r3' },
      { emoji: '🎉', count: 1, ownReactionId: 'r2' },
    ]);
    expect(reactionSummary(undefined, 'u-ada')).toEqual([]);
  });

  const given: Reaction[] = [
    { id: 'r1', emoji: '👍', userId: 'u-bea' },
    { id: 'r2', emoji: '🎉', userId: 'u-ada' },
  ];
  const ada = { id: 'u-ada', name: 'Ada' };

  it.each([
    [
      'takes back the own reaction with that emoji',
      given,
      '🎉',
      ada,
      { kind: 'remove', reactionId: 'r2' },
    ],
    [
      "adds one beside another user's",
      given,
      '👍',
      ada,
      { kind: 'add', emoji: '👍', userName: 'Ada' },
    ],
    ['adds a new emoji', given, '🚀', ada, { kind: 'add', emoji: '🚀', userName: 'Ada' }],
    [
      'adds the first reaction',
      undefined,
      '🎉',
      ada,
      { kind: 'add', emoji: '🎉', userName: 'Ada' },
    ],
    ['does nothing for a visitor', given, '🎉', null, null],
    ['does nothing for a user without a name', given, '🎉', { id: 'u-ada' }, null],
    ['does nothing for a user without an id', given, '🎉', { name: 'Ada' }, null],
  ])('%s', (_, reactions, emoji, user, expected) => {
    expect(reactionToggle(reactions, emoji, user)).toEqual(expected);
  });
});
