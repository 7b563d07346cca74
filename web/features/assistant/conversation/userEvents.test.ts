import { describe, expect, it } from 'vitest';
import type { AssistantState } from './conversationTypes';
import { takesEvent, type UserEvent } from './userEvents';

const everyEvent: UserEvent[] = ['input', 'offer', 'pick', 'toggle', 'quick_save', 'reset'];

describe('what the panel takes', () => {
  it.each([
    // A state at rest takes everything.
    ['ready_to_create', false, false, everyEvent],
    // A link check: picks and merge rows only.
    ['processing_links', true, false, ['pick', 'toggle']],
    // A reply being read: picks, merge rows and the quick save.
    ['chatting', false, true, ['pick', 'toggle', 'quick_save']],
    // A write being made: a reset only, which keeps the write under way.
    ['saving', false, false, ['reset']],
    ['merging_spaces', false, false, ['reset']],
    // The second before the automatic save: the check is over.
    ['processing_links', false, false, everyEvent],
  ] satisfies [AssistantState, boolean, boolean, UserEvent[]][])(
    'in %s (checking %s, reading %s): %j',
    (state, processing, streaming, taken) => {
      expect(
        everyEvent.filter((event) => takesEvent({ state, processing, streaming }, event)),
      ).toEqual(taken);
    },
  );
});
