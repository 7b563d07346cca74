import { describe, expect, it } from 'vitest';
import {
  writeControlBusy,
  writeControlIdle,
  writeControlStep,
  type WriteControlEvent,
  type WriteControlState,
} from './writeControl';

const writing: WriteControlState = { writing: true, leaving: false };
const writingAndLeaving: WriteControlState = { writing: true, leaving: true };
const leaving: WriteControlState = { writing: false, leaving: true };

describe('the rule of a control that starts a write', () => {
  it.each<[string, WriteControlState, WriteControlEvent, WriteControlState, boolean]>([
    ['a press on a free control starts its write', writeControlIdle, 'press', writing, true],
    ['a second press while the write runs is refused', writing, 'press', writing, false],
    [
      'a press after the write asked to move is refused',
      writingAndLeaving,
      'press',
      writingAndLeaving,
      false,
    ],
    ['a press before the navigation has arrived is refused', leaving, 'press', leaving, false],
    [
      'a write that ends without moving frees the control',
      writing,
      'ended',
      writeControlIdle,
      false,
    ],
    [
      'a write that moved keeps it until the navigation arrives',
      writingAndLeaving,
      'ended',
      leaving,
      false,
    ],
    [
      'the arrival frees a control whose write has ended',
      leaving,
      'arrived',
      writeControlIdle,
      false,
    ],
    [
      'an arrival while the write runs leaves it running',
      writingAndLeaving,
      'arrived',
      writing,
      false,
    ],
    [
      'a move asked for while the write runs is waited for',
      writing,
      'navigate',
      writingAndLeaving,
      false,
    ],
    [
      'a move that no write of the control asked for is not its own',
      writeControlIdle,
      'navigate',
      writeControlIdle,
      false,
    ],
    [
      'an arrival on a free control changes nothing',
      writeControlIdle,
      'arrived',
      writeControlIdle,
      false,
    ],
  ])('%s', (_, state, event, next, accepted) => {
    expect(writeControlStep(state, event)).toEqual({ state: next, accepted });
  });

  it.each<[WriteControlState, boolean]>([
    [writeControlIdle, false],
    [writing, true],
    [writingAndLeaving, true],
    [leaving, true],
  ])('disables the control in %o: %s', (state, busy) => {
    expect(writeControlBusy(state)).toBe(busy);
  });
});
