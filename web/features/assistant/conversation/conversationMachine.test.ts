import { describe, expect, it } from 'vitest';
import type { Space } from '../../../data/records';
import {
  applyMoves,
  conversationReducer,
  greetingMessage,
  initialConversation,
  inputRules,
  makeMessage,
  mergeLeavesLinksText,
  needsCommand,
  noLinksFoundText,
  notUnderstoodText,
  planInput,
  restartMoves,
  type Conversation,
  type Effect,
  type Move,
} from './conversationMachine';
import type { AssistantCommand, AssistantState } from './conversationTypes';

const jazz: Space = { id: 's1', title: 'Jazz', resources: [] };
const link = {
  url: 'https://a.example',
  title: 'A',
  contentType: 'webpage' as const,
  domain: 'a.example',
  status: { isValid: true, isChecking: false, isAccessible: true },
};

function conversationIn(state: AssistantState, extra: Partial<Conversation> = {}): Conversation {
  return { ...initialConversation, state, ...extra };
}

const effectsOf = (moves: readonly Move[]) =>
  moves.filter((move): move is Effect => move.kind !== 'say' && move.kind !== 'set');

/** The state after an input, the bot texts it adds and the kinds of effect it starts. */
function answer(
  state: AssistantState,
  text: string,
  command?: AssistantCommand,
  extra: Partial<Conversation> = {},
) {
  const before = conversationIn(state, extra);
  const moves = planInput(before, { text, command, arrivedIn: state });
  const after = applyMoves(before, moves);
  return {
    state: after.state,
    says: after.messages.map((message) => message.content),
    effects: effectsOf(moves).map((effect) => effect.kind),
    moves,
  };
}

describe('the input table', () => {
  it('looks commands up everywhere but in the states that wait for a title or links', () => {
    const unrouted = (Object.keys(inputRules) as AssistantState[]).filter((s) => !needsCommand(s));
    expect(unrouted.sort()).toEqual(['adding_to_existing', 'waiting_links', 'waiting_title']);
  });

  const created = `Got it! I'll create "Reading". Now, please share your links with me - paste multiple or send one by one.`;
  it.each([
    // state, text, command, next state, bot texts, effects
    ['greeting', 'hi', undefined, 'chatting', [], ['free_chat']],
    ['chatting', 'Create new space Reading', 'create new space', 'waiting_links', [created], []],
    // A bare create takes the name given earlier.
    ['chatting', '/new', 'create new space', 'waiting_links', [created], []],
    [
      'chatting',
      'research papers',
      'search space',
      'waiting_title',
      ['Got it! I\'ll search for "papers".'],
      ['suggest'],
    ],
    [
      'chatting',
      'search',
      'search space',
      'waiting_title',
      ['Please provide a space name to search for.'],
      [],
    ],
    ['chatting', 'merge spaces', 'merge spaces', 'chatting', [], ['start_merge']],
    ['chatting', 'help', 'help', 'chatting', [notUnderstoodText], []],
    ['chatting', 'confirm merge', 'confirm merge', 'chatting', [], []],
    ['waiting_title', 'Jazz', undefined, 'waiting_title', [], ['suggest']],
    ['showing_suggestions', 'Jazz', undefined, 'chatting', [], ['free_chat']],
    [
      'showing_suggestions',
      'search Jazz',
      'search space',
      'waiting_title',
      ['Got it! I\'ll search for "Jazz".'],
      ['suggest'],
    ],
    [
      'waiting_links',
      'see https://a.example',
      undefined,
      'processing_links',
      [],
      ['process_links'],
    ],
    ['waiting_links', 'hello', undefined, 'waiting_links', [noLinksFoundText], []],
    ['waiting_links', 'DONE', undefined, 'waiting_links', [], ['save']],
    [
      'adding_to_existing',
      'https://a.example',
      undefined,
      'processing_links',
      [],
      ['process_links'],
    ],
    // Links pasted after a summary go with the links summed up.
    ['ready_to_create', 'https://a.example', undefined, 'processing_links', [], ['process_links']],
    ['ready_to_create', 'hello', undefined, 'chatting', [], ['free_chat']],
    ['ready_to_save', 'https://a.example', undefined, 'processing_links', [], ['process_links']],
    ['ready_to_save', 'hello', undefined, 'chatting', [], ['free_chat']],
    // ... also with a command word that takes no links.
    [
      'ready_to_create',
      'help https://a.example',
      'help',
      'processing_links',
      [notUnderstoodText],
      ['process_links'],
    ],
    [
      'ready_to_save',
      'help https://a.example',
      'help',
      'processing_links',
      [notUnderstoodText],
      ['process_links'],
    ],
    // A merge takes no links, and says that it left them out.
    [
      'ready_to_create',
      '/merge https://a.example',
      'merge spaces',
      'ready_to_create',
      [mergeLeavesLinksText],
      ['start_merge'],
    ],
    [
      'waiting_links',
      '/merge https://a.example',
      undefined,
      'waiting_links',
      [mergeLeavesLinksText],
      ['start_merge'],
    ],
    [
      'selecting_spaces_to_merge',
      'confirm merge',
      'confirm merge',
      'selecting_spaces_to_merge',
      [],
      ['merge_confirmation'],
    ],
    [
      'selecting_spaces_to_merge',
      'merge spaces',
      'merge spaces',
      'selecting_spaces_to_merge',
      [],
      ['start_merge'],
    ],
    ['merging_spaces', 'hi', undefined, 'chatting', [], ['free_chat']],
    // Every input while a merge waits for its name is the name step's: no
    // command is handled there, whatever words the name holds.
    ['confirming_merge', 'Research notes', 'search space', 'confirming_merge', [], ['merge_name']],
    ['confirming_merge', 'Merge of all', 'merge spaces', 'confirming_merge', [], ['merge_name']],
    [
      'confirming_merge',
      'My new space',
      'create new space',
      'confirming_merge',
      [],
      ['merge_name'],
    ],
    ['confirming_merge', 'Change to Jazz', 'rename space', 'confirming_merge', [], ['merge_name']],
    ['confirming_merge', 'help desk', 'help', 'confirming_merge', [], ['merge_name']],
    ['confirming_merge', 'yes', undefined, 'confirming_merge', [], ['merge_name']],
    ['confirming_merge', 'cancel merge', 'cancel merge', 'confirming_merge', [], ['merge_name']],
  ] as const)(
    'in %s, %j (command %j) goes to %s, says %j and starts %j',
    (state, text, command, next, says, effects) => {
      const result = answer(state, text, command, { spaceName: 'Reading' });
      expect(result.state).toBe(next);
      expect(result.says).toEqual(says);
      expect(result.effects).toEqual(effects);
    },
  );

  it('hands the merge name step the input and its command as they came', () => {
    const { moves } = answer('confirming_merge', 'Research notes', 'search space');
    expect(effectsOf(moves)).toEqual([
      { kind: 'merge_name', text: 'Research notes', command: 'search space' },
    ]);
  });

  it('under suggestions a search command searches for its term only, not for the whole sentence', () => {
    const { moves } = answer('showing_suggestions', 'search Jazz', 'search space');
    expect(effectsOf(moves)).toEqual([{ kind: 'suggest', query: 'Jazz', wait: false }]);
  });

  it('"done" saves every link validated so far', () => {
    const { moves } = answer('waiting_links', 'done', undefined, { validatedLinks: [link] });
    expect(effectsOf(moves)).toEqual([{ kind: 'save', links: [link] }]);
  });

  it.each([
    [
      'rename to Blues',
      'Reading',
      jazz,
      [
        'Got it! I\'ll change the space name from "Reading" to "Blues" (instead of adding to "Jazz"). Let me check for similar existing spaces...',
        'Got it! I\'ll change the space name to "Blues" and create a new space instead of adding to the existing one. Let me check for similar existing spaces...',
      ],
      ['suggest'],
    ],
    [
      'rename',
      '',
      jazz,
      [
        'I understand you want to change the space name. I\'ll also create a new space instead of adding to "Jazz". What would you like to call it instead?',
        "Sure! I'll create a new space instead. What would you like to name your space?",
      ],
      [],
    ],
  ] as const)(
    'a rename %j drops the picked space',
    (text, spaceName, pickedSpace, says, effects) => {
      const result = answer('chatting', text, 'rename space', { spaceName, pickedSpace });
      expect(result.state).toBe('waiting_title');
      expect(result.says).toEqual(says);
      expect(result.effects).toEqual(effects);
      expect(
        applyMoves(conversationIn('chatting', { pickedSpace }), result.moves).pickedSpace,
      ).toBe(undefined);
    },
  );

  it.each([
    ['/new Bar', 'Jazz', 'Bar', undefined],
    ['create new space Bar', 'Jazz', 'Bar', undefined],
    // The button under the suggestions for "Blues": a new space of that name.
    ['create new space', 'Blues', 'Blues', undefined],
    // A bare create on the opened space makes a new space of its name, as it says.
    ['create new space', 'Jazz', 'Jazz', undefined],
  ] as const)(
    'on a picked space, %j (space name %j) creates %j and keeps %j as the target',
    (text, spaceName, name, kept) => {
      const before = conversationIn('ready_to_create', { spaceName, pickedSpace: jazz });
      const after = applyMoves(
        before,
        planInput(before, { text, command: 'create new space', arrivedIn: 'ready_to_create' }),
      );
      expect(after.messages.map((m) => m.content)).toEqual([
        `Got it! I'll create "${name}". Now, please share your links with me - paste multiple or send one by one.`,
      ]);
      expect(after).toMatchObject({ state: 'waiting_links', spaceName: name });
      expect(after.pickedSpace).toBe(kept);
    },
  );

  it('restarting as a new space without a picked one asks for a name', () => {
    const after = applyMoves(
      conversationIn('ready_to_create'),
      restartMoves(conversationIn('ready_to_create')),
    );
    expect(after.messages.map((m) => m.content)).toEqual([
      'Sure! What would you like to search or name your space?',
    ]);
    expect(after.state).toBe('waiting_title');
  });
});

describe('the reducer', () => {
  it('a reset keeps only the greeting and forgets the conversation', () => {
    const busy = conversationIn('adding_to_existing', {
      started: true,
      draft: 'half typed',
      spaceName: 'Jazz',
      pickedSpace: jazz,
      validatedLinks: [link],
      unsavedLinks: [link],
      mergeSelection: [jazz],
      autoSaving: true,
      messages: [makeMessage('user', 'hello')],
    });
    const greeting = greetingMessage(false);
    expect(conversationReducer(busy, { type: 'reset', greeting })).toEqual({
      ...initialConversation,
      // Answers to the turns before the reset stay stale.
      turn: busy.turn + 1,
      started: true,
      messages: [greeting],
    });
  });

  it('changes one message in place', () => {
    const first = makeMessage('ai', '');
    const second = makeMessage('bot', 'two');
    const before = conversationIn('chatting', { messages: [first, second] });
    const after = conversationReducer(before, {
      type: 'updateMessage',
      id: first.id,
      patch: { content: 'one' },
    });
    expect(after.messages.map((m) => m.content)).toEqual(['one', 'two']);
    expect(after.messages[1]).toBe(second);
  });
});
