import { describe, expect, it } from 'vitest';
import type { Space } from '../../../data/records';
import { matchCommand, panelCommand } from './commands';
import {
  applyMoves,
  checkOfferMoves,
  conversationReducer,
  greetingMessage,
  initialConversation,
  needsCommand,
  planInput,
  type Conversation,
  type Move,
} from './conversationMachine';
import {
  isWriteOutcome,
  mergeConfirmationMoves,
  mergeNameMoves,
  results,
  type Destination,
  type Outcome,
} from './conversationResults';
import type { AssistantState, ValidatedLink } from './conversationTypes';
import { takesEvent, type UserEvent } from './userEvents';

// The conversation as a whole, over the pure tables only: from every state,
// whatever user event or outcome (of the current turn or an earlier one)
// arrives, once the work under way and the work it starts have ended, the
// conversation reads the next message, or it has left for a space it made.

const resource = (id: string, link: string) => ({
  id,
  title: id,
  link,
  resourceType: 'webpage' as const,
});
const bio: Space = {
  id: 's1',
  title: 'Bio notes',
  resources: [resource('r1', 'https://held/bio')],
};
const chem: Space = {
  id: 's2',
  title: 'Chem notes',
  resources: [resource('r2', 'https://held/chem')],
};
const pasted = 'https://new.example/one';
const one: ValidatedLink = {
  url: pasted,
  title: 'one',
  contentType: 'webpage',
  domain: 'new.example',
  status: { isValid: true, isChecking: false, isAccessible: true },
};

/** A move, or the end of work that runs on its own: a reply read, the automatic save's timer. */
type Step =
  | Move
  | { kind: 'reply_read' }
  | { kind: 'save_due'; links: ValidatedLink[]; promised: Destination };

/** Work that runs on its own, for some turn. */
interface Task {
  moves: Step[];
  turn: number;
}

interface World {
  conversation: Conversation;
  /** A navigation, a closing or a discovery: the panel is left for a space. */
  left: boolean;
  /** What is still to come: replies being read, timers. */
  tasks: Task[];
}

/** How the effects end: all as asked, or all refused. */
type Fate = 'ok' | 'fails';

/** The outcome each effect brings back, by its fate. */
function outcomeOf(move: Step, fate: Fate): Outcome[] {
  const ok = fate === 'ok';
  switch (move.kind) {
    case 'suggest':
      return [
        ok
          ? { kind: 'found', query: move.query, candidates: [bio, chem] }
          : { kind: 'no_match', query: move.query },
      ];
    case 'process_links':
      return [
        { kind: 'checking', links: move.links },
        { kind: 'announced', count: move.links.length, expanded: false },
        ok
          ? {
              kind: 'checked',
              count: 1,
              accepted: [one],
              retried: [],
              rejected: [],
              autoSave: move.autoSave ?? true,
            }
          : { kind: 'check_failed' },
      ];
    case 'start_merge':
      return [{ kind: 'merge_listed', spaces: ok ? [bio, chem] : [] }];
    case 'load_space':
      return [{ kind: 'picked', space: move.space, loaded: ok ? move.space : undefined }];
    case 'add_links':
      return [
        ok
          ? { kind: 'saved', space: move.space, sent: move.links.length, addedCount: 1 }
          : { kind: 'save_failed', space: move.space, links: move.links },
      ];
    case 'create_space':
      return [
        ok
          ? { kind: 'created', name: move.name, sent: 1, id: 'n1', urls: move.urls }
          : { kind: 'create_failed', name: move.name, links: move.links },
      ];
    case 'create_merged':
      return [
        ok
          ? { kind: 'merged', name: move.name, unique: 2, count: move.count, id: 'm1' }
          : { kind: 'merge_failed' },
      ];
    default:
      return [];
  }
}

/** Carries out one task's moves in order, each effect's outcomes at once (as awaited). */
function runTask(world: World, task: Task, fate: Fate): void {
  const { turn } = task;
  for (const move of task.moves) {
    const outcomes = outcomeOf(move, fate);
    if (outcomes.length > 0) {
      for (const outcome of outcomes) deliver(world, outcome, turn, fate);
      if (move.kind === 'process_links' && world.conversation.turn === turn)
        world.conversation = { ...world.conversation, processing: false, checkingLinks: [] };
      continue;
    }
    switch (move.kind) {
      case 'say':
      case 'set':
        world.conversation = applyMoves(world.conversation, [move]);
        break;
      case 'navigate':
      case 'close':
      case 'discover':
        world.left = true;
        break;
      case 'plan_input':
        runTask(world, { moves: planInput(world.conversation, move.input), turn }, fate);
        break;
      case 'free_chat':
        world.conversation = { ...world.conversation, streaming: true };
        world.tasks.push({ moves: [{ kind: 'reply_read' }], turn });
        break;
      case 'reply_read':
        world.conversation = { ...world.conversation, streaming: false };
        deliver(
          world,
          fate === 'ok' ? { kind: 'chat_replied', playlist: undefined } : { kind: 'chat_failed' },
          turn,
          fate,
        );
        break;
      case 'save':
        deliver(world, { kind: 'save', links: move.links }, turn, fate);
        break;
      case 'save_later':
        // A timer: it runs later, answered in the turn it runs in.
        world.tasks.push({
          moves: [{ kind: 'save_due', links: move.links, promised: move.promised }],
          turn,
        });
        break;
      case 'save_due':
        deliver(
          world,
          { kind: 'save', links: move.links, promised: move.promised },
          world.conversation.turn,
          fate,
        );
        break;
      case 'merge_confirmation':
        runTask(
          world,
          { moves: mergeConfirmationMoves(world.conversation, move.command), turn },
          fate,
        );
        break;
      case 'merge_name':
        runTask(
          world,
          { moves: mergeNameMoves(world.conversation, move.text, move.command), turn },
          fate,
        );
        break;
      default:
        // Toasts, and playlist offers (a message with a button).
        break;
    }
  }
}

function deliver(world: World, outcome: Outcome, turn: number, fate: Fate): void {
  const moves = results(world.conversation, outcome, { hasTargetSpace: false }, turn);
  // What was made (or refused) is always told.
  if (isWriteOutcome(outcome)) expect(moves.some((move) => move.kind === 'say')).toBe(true);
  // The answer's own moves run in the turn the conversation is in now.
  runTask(world, { moves, turn: isWriteOutcome(outcome) ? world.conversation.turn : turn }, fate);
}

type Event = { user: UserEvent; text?: string } | { outcome: Outcome; stale: boolean };

/** The hook's handling of a user event, as the tables see it. */
async function userEvent(world: World, event: { user: UserEvent; text?: string }, fate: Fate) {
  const { user, text = '' } = event;
  const isReset = user === 'reset' || ['reset', '/reset'].includes(text.toLowerCase());
  if (!takesEvent(world.conversation, isReset ? 'reset' : user)) return;
  if (isReset) {
    world.conversation = conversationReducer(world.conversation, {
      type: 'reset',
      greeting: greetingMessage(false),
    });
    return;
  }
  world.conversation = conversationReducer(world.conversation, { type: 'turn' });
  const { turn, state } = world.conversation;
  switch (user) {
    case 'input': {
      const command = needsCommand(state)
        ? await matchCommand(text, async () => undefined)
        : panelCommand(text);
      deliver(
        world,
        { kind: 'classified', input: { text, command, arrivedIn: state } },
        turn,
        fate,
      );
      break;
    }
    case 'offer':
      runTask(
        world,
        { moves: checkOfferMoves('https://www.youtube.com/playlist?list=PL1'), turn },
        fate,
      );
      break;
    case 'pick':
      deliver(world, { kind: 'picking', space: bio }, turn, fate);
      break;
    case 'toggle':
      deliver(world, { kind: 'toggled', space: chem }, turn, fate);
      break;
    case 'quick_save':
      deliver(world, { kind: 'save', links: world.conversation.validatedLinks }, turn, fate);
      break;
  }
}

/** Every state, as the conversation stands in it, with the work it has under way. */
const starts: [string, Partial<Conversation>, Step[]][] = [
  ['greeting', { state: 'greeting' }, []],
  ['chatting', { state: 'chatting' }, []],
  [
    'chatting, a reply being read',
    { state: 'chatting', streaming: true },
    [{ kind: 'reply_read' }],
  ],
  ['waiting_title', { state: 'waiting_title' }, []],
  [
    'waiting_title, a search under way',
    { state: 'waiting_title' },
    [{ kind: 'suggest', query: 'notes', wait: false }],
  ],
  ['showing_suggestions', { state: 'showing_suggestions', spaceName: 'notes' }, []],
  ['waiting_links', { state: 'waiting_links', spaceName: 'notes' }, []],
  [
    'processing_links, a check under way',
    { state: 'processing_links', spaceName: 'notes', processing: true, checkingLinks: [pasted] },
    [{ kind: 'process_links', links: [pasted] }],
  ],
  [
    'processing_links, the automatic save a second away',
    { state: 'processing_links', spaceName: 'notes', autoSaving: true, validatedLinks: [one] },
    [{ kind: 'save_due', links: [one], promised: { pickedSpace: undefined, spaceName: 'notes' } }],
  ],
  ['ready_to_create', { state: 'ready_to_create', spaceName: 'notes', validatedLinks: [one] }, []],
  [
    'ready_to_save',
    { state: 'ready_to_save', spaceName: 'notes', unsavedLinks: [one], validatedLinks: [one] },
    [],
  ],
  [
    'adding_to_existing',
    { state: 'adding_to_existing', pickedSpace: bio, validatedLinks: [one] },
    [],
  ],
  [
    'saving, a creation under way',
    { state: 'saving', spaceName: 'notes' },
    [{ kind: 'create_space', name: 'notes', links: [one], urls: [pasted] }],
  ],
  [
    'saving, an addition under way',
    { state: 'saving', pickedSpace: bio },
    [{ kind: 'add_links', space: bio, links: [one] }],
  ],
  ['selecting_spaces_to_merge', { state: 'selecting_spaces_to_merge', mergeSelection: [bio] }, []],
  ['confirming_merge', { state: 'confirming_merge', mergeSelection: [bio, chem] }, []],
  [
    'merging_spaces, the merge under way',
    { state: 'merging_spaces', mergeSelection: [bio, chem], spaceName: 'Both' },
    [{ kind: 'create_merged', name: 'Both', description: '', resources: [], count: 2 }],
  ],
];

const userEvents: { user: UserEvent; text?: string }[] = [
  ...[
    pasted,
    'thanks',
    'done',
    'yes',
    'no',
    'confirm merge',
    '/new Fresh',
    '/merge',
    'search notes',
    'rename to Other',
    'reset',
  ].map((text) => ({ user: 'input' as const, text })),
  { user: 'offer' },
  { user: 'pick' },
  { user: 'toggle' },
  { user: 'quick_save' },
  { user: 'reset' },
];

/** One outcome of every kind. */
const outcomes: Outcome[] = [
  { kind: 'classified', input: { text: 'thanks', command: undefined, arrivedIn: 'chatting' } },
  { kind: 'chat_failed' },
  { kind: 'chat_replied', playlist: 'https://www.youtube.com/playlist?list=PL1' },
  { kind: 'no_match', query: 'notes', links: [pasted] },
  { kind: 'found', query: 'notes', candidates: [bio, chem], links: [pasted] },
  { kind: 'picking', space: chem },
  { kind: 'picked', space: chem, loaded: chem },
  { kind: 'checking', links: [pasted] },
  { kind: 'playlist_detected' },
  { kind: 'playlist_unread' },
  { kind: 'announced', count: 1, expanded: false },
  { kind: 'checked', count: 1, accepted: [one], retried: [], rejected: [], autoSave: true },
  { kind: 'check_failed' },
  { kind: 'save', links: [one] },
  { kind: 'saved', space: bio, sent: 1, addedCount: 1 },
  { kind: 'save_failed', space: bio, links: [one] },
  { kind: 'created', name: 'notes', sent: 1, id: 'n1', urls: [pasted] },
  { kind: 'created', name: 'notes', sent: 1, id: undefined, urls: [pasted] },
  { kind: 'create_failed', name: 'notes', links: [one] },
  { kind: 'merge_listed', spaces: [bio, chem] },
  { kind: 'toggled', space: chem },
  { kind: 'merge', name: 'Both' },
  { kind: 'merged', name: 'Both', unique: 2, count: 2, id: 'm1' },
  { kind: 'merge_failed' },
];

const events: Event[] = [
  ...userEvents,
  ...outcomes.flatMap((outcome) => [
    { outcome, stale: false },
    { outcome, stale: true },
  ]),
];

const describeEvent = (event: Event) =>
  'user' in event
    ? `${event.user}${event.text ? ` "${event.text}"` : ''}`
    : `${event.outcome.kind}${event.stale ? ' of an earlier turn' : ''}`;

/** The states that read the next message, with no check or reply running. */
const resting = (conversation: Conversation) =>
  !(['processing_links', 'saving', 'merging_spaces'] as AssistantState[]).includes(
    conversation.state,
  ) &&
  !conversation.processing &&
  !conversation.streaming;

async function play(
  start: Partial<Conversation>,
  underWay: Step[],
  event: Event,
  fate: Fate,
  underWayFirst: boolean,
): Promise<World> {
  const conversation: Conversation = {
    ...initialConversation,
    started: true,
    messages: [],
    ...start,
    turn: 4,
  };
  const world: World = { conversation, left: false, tasks: [] };
  const waiting: Task = { moves: underWay, turn: 4 };
  if (underWayFirst) runTask(world, waiting, fate);
  if ('user' in event) await userEvent(world, event, fate);
  else if (event.outcome.kind === 'checking')
    // A check that begins runs to its end.
    runTask(
      world,
      {
        moves: [{ kind: 'process_links', links: event.outcome.links }],
        turn: event.stale ? 3 : world.conversation.turn,
      },
      fate,
    );
  else deliver(world, event.outcome, event.stale ? 3 : world.conversation.turn, fate);
  if (!underWayFirst) runTask(world, waiting, fate);
  // Then every timer and reply that is still to come, in order.
  for (let task = world.tasks.shift(); task; task = world.tasks.shift()) runTask(world, task, fate);
  return world;
}

describe('the conversation comes to rest', () => {
  it.each(starts)('from %s, whatever arrives', async (_, start, underWay) => {
    const stuck: string[] = [];
    for (const event of events)
      for (const fate of ['ok', 'fails'] as const)
        for (const underWayFirst of [true, false]) {
          const world = await play(start, underWay, event, fate, underWayFirst);
          if (!world.left && !resting(world.conversation))
            stuck.push(
              `${describeEvent(event)} (${fate}, work under way ending ${underWayFirst ? 'first' : 'last'}): ${world.conversation.state}`,
            );
        }
    expect(stuck).toEqual([]);
  });
});
