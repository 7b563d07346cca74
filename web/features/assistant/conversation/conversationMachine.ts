import { AssistantCommand } from './conversationTypes';
import type {
  AssistantMessage,
  AssistantState,
  ConversationSnapshot,
  ValidatedLink,
} from './conversationTypes';
import { extractNewSpaceName, extractSearchTerm, extractSpaceName, panelCommand } from './commands';
import { extractLinks, textBeforeLinks, textOutsideLinks } from './links';
import {
  aimAt,
  checkForTarget,
  mergeLeavesLinksText,
  keepForPick,
  waitForPick,
  type Destination,
} from './conversationResults';
import type { Space } from '../../../data/records';

// ---------------------------------------------------------------------------
// The conversation of the link-organizer assistant as data: its state, the
// one reducer that changes it, and the table of what each state does with an
// input. Everything here is pure; the hook runs the effects it names.
// ---------------------------------------------------------------------------

export interface Conversation extends ConversationSnapshot {
  messages: AssistantMessage[];
  /** Text of the message box. */
  draft: string;
  /** The opening message has been chosen. */
  started: boolean;
  /** A free-chat reply is being read. */
  streaming: boolean;
}

export const initialSnapshot: ConversationSnapshot = {
  state: 'greeting',
  spaceName: '',
  validatedLinks: [],
  pickedSpace: undefined,
  mergeSelection: [],
  processing: false,
  autoSaving: false,
  unsavedLinks: [],
  pickLinks: [],
  checkingLinks: [],
  turn: 0,
};

export const initialConversation: Conversation = {
  ...initialSnapshot,
  messages: [],
  draft: '',
  started: false,
  streaming: false,
};

export { mergeLeavesLinksText };
export const notUnderstoodText = "I'm sorry, I don't understand that command. Please try again.";
export const noLinksFoundText =
  "I didn't find any links in your message. Please share the links you'd like to add to your space, or type 'reset' to start it over.";

/** Random base-36 digits followed by the current time in base 36. */
export function makeMessageId(): string {
  return Math.random().toString(36).slice(2) + Date.now().toString(36);
}

export function makeMessage(
  type: AssistantMessage['type'],
  content: string,
  extra?: Partial<AssistantMessage>,
): AssistantMessage {
  return { id: makeMessageId(), type, content, timestamp: new Date(), ...extra };
}

/** The opening question, whose inline answer arrives as the search command. */
export function greetingMessage(isCreateSpaceMode: boolean): AssistantMessage {
  return makeMessage(
    'bot',
    isCreateSpaceMode
      ? 'What should we call your new space?'
      : "Let's first pick space you want to save or create...",
    {
      showTextInput: true,
      textInputLabel: 'Please enter a space name here.',
      textInputPlaceholder: 'Enter space name',
      textInputCommand: 'search space',
    },
  );
}

/** The opening of a conversation: asking for links for the target space, else the greeting. */
export function openingAction(
  targetSpace: Space | undefined,
  {
    isAddPlaylistMode,
    isCreateSpaceMode,
  }: { isAddPlaylistMode: boolean; isCreateSpaceMode: boolean },
): ConversationAction {
  if (!targetSpace)
    return {
      type: 'start',
      patch: { state: 'chatting' },
      opening: greetingMessage(isCreateSpaceMode),
    };
  return {
    type: 'start',
    patch: {
      spaceName: targetSpace.title,
      ...aimAt(initialSnapshot, { kind: 'space', space: targetSpace }),
      state: 'waiting_links',
    },
    opening: makeMessage(
      'bot',
      isAddPlaylistMode
        ? `Please paste a YouTube playlist or LinkedIn playlist for space "${targetSpace.title}"...`
        : `Please paste new link(s) for space "${targetSpace.title}"...`,
    ),
  };
}

export type ConversationAction =
  | { type: 'set'; patch: Partial<ConversationSnapshot> }
  | { type: 'say'; message: AssistantMessage }
  | { type: 'updateMessage'; id: string; patch: Partial<AssistantMessage> }
  | { type: 'draft'; draft: string }
  | { type: 'streaming'; streaming: boolean }
  | { type: 'start'; patch: Partial<ConversationSnapshot>; opening: AssistantMessage }
  /** No opening any more: the conversation began without one. */
  | { type: 'started' }
  /** An input or a click: what is still running for the earlier turns is stale. */
  | { type: 'turn' }
  | { type: 'reset'; greeting: AssistantMessage };

/** The one place where the conversation changes. */
export function conversationReducer(
  conversation: Conversation,
  action: ConversationAction,
): Conversation {
  switch (action.type) {
    case 'set':
      return { ...conversation, ...action.patch };
    case 'say':
      return { ...conversation, messages: [...conversation.messages, action.message] };
    case 'updateMessage':
      return {
        ...conversation,
        messages: conversation.messages.map((m) =>
          m.id === action.id ? { ...m, ...action.patch } : m,
        ),
      };
    case 'draft':
      return { ...conversation, draft: action.draft };
    case 'streaming':
      return { ...conversation, streaming: action.streaming };
    case 'start':
      return { ...conversation, ...action.patch, messages: [action.opening], started: true };
    case 'started':
      return { ...conversation, started: true };
    case 'turn':
      return { ...conversation, turn: conversation.turn + 1 };
    case 'reset':
      // The reset keeps only what is not the conversation's: whether it has
      // started, and a reply still being read.
      return {
        ...conversation,
        ...initialSnapshot,
        // Answers to the turns before the reset stay stale.
        turn: conversation.turn + 1,
        draft: '',
        messages: [action.greeting],
      };
  }
}

/** The part of the conversation that the link and space operations see. */
export function snapshotOf(conversation: Conversation): ConversationSnapshot {
  const { state, spaceName, validatedLinks, pickedSpace, mergeSelection, processing } =
    conversation;
  const { autoSaving, unsavedLinks, pickLinks, checkingLinks, turn } = conversation;
  return {
    checkingLinks,
    turn,
    state,
    spaceName,
    validatedLinks,
    pickedSpace,
    mergeSelection,
    processing,
    autoSaving,
    unsavedLinks,
    pickLinks,
  };
}

/** A tiny store around the reducer: read at any time, watched by the component. */
export function createConversationStore(initial: Conversation = initialConversation) {
  let current = initial;
  const watchers = new Set<() => void>();
  return {
    get: () => current,
    dispatch(action: ConversationAction) {
      current = conversationReducer(current, action);
      watchers.forEach((watch) => watch());
    },
    subscribe(watch: () => void) {
      watchers.add(watch);
      return () => void watchers.delete(watch);
    },
  };
}
export type ConversationStore = ReturnType<typeof createConversationStore>;

// ---------------------------------------------------------------------------
// The input table.
// ---------------------------------------------------------------------------

/**
 * How an input is read in a state:
 * - "commands": its command is looked up and handled (an input without one
 *   goes to free chat), then the state's step follows;
 * - "answers": the step takes every input as its answer; the command is
 *   looked up only to tell the step (a merge name that holds "search" or
 *   "merge" is still the name);
 * - "step": straight to the step, no command lookup.
 */
export type Routing = 'commands' | 'answers' | 'step';
export type StepKind = 'none' | 'suggest' | 'links' | 'merge_confirmation' | 'merge_name';

export interface InputRule {
  routing: Routing;
  step: StepKind;
  /** An input without a command that holds links goes to the step, not to free chat. */
  linksBeforeChat?: boolean;
  /**
   * An input without a command that is links alone waits with them for the
   * pick, not in free chat (a sentence around a link is still free chat's).
   */
  linksForPick?: boolean;
}

export const inputRules: Readonly<Record<AssistantState, InputRule>> = {
  greeting: { routing: 'commands', step: 'none' },
  chatting: { routing: 'commands', step: 'none' },
  waiting_title: { routing: 'step', step: 'suggest' },
  showing_suggestions: { routing: 'commands', step: 'suggest', linksForPick: true },
  waiting_links: { routing: 'step', step: 'links' },
  // Input is refused while the check runs (the processing flag).
  processing_links: { routing: 'commands', step: 'none' },
  // Links pasted after a summary go with the links summed up.
  ready_to_create: { routing: 'commands', step: 'none', linksBeforeChat: true },
  ready_to_save: { routing: 'commands', step: 'links', linksBeforeChat: true },
  adding_to_existing: { routing: 'step', step: 'links' },
  // The panel disables input while saving.
  saving: { routing: 'commands', step: 'none' },
  selecting_spaces_to_merge: { routing: 'commands', step: 'merge_confirmation' },
  confirming_merge: { routing: 'answers', step: 'merge_name' },
  merging_spaces: { routing: 'commands', step: 'none' },
};

/** Whether an input in this state needs its command looked up first. */
export function needsCommand(state: AssistantState): boolean {
  return inputRules[state].routing !== 'step';
}

/** What the runner carries out, in order, after the state changes of the same move. */
export type Effect =
  // Named by the input table.
  | { kind: 'free_chat'; text: string }
  /** `wait`: the input's turn ends when the suggestion does. */
  /** `links`: given with the name, for the new space it may name. */
  | { kind: 'suggest'; query: string; wait: boolean; links?: string[] }
  /** `autoSave` false: the check ends in its summary, never in a save on its own. */
  | { kind: 'process_links'; links: string[]; autoSave?: boolean }
  | { kind: 'save'; links: ValidatedLink[] }
  | { kind: 'start_merge' }
  | { kind: 'merge_confirmation'; text: string; command: AssistantCommand | undefined }
  | { kind: 'merge_name'; text: string; command: AssistantCommand | undefined }
  // Named by the results table.
  | { kind: 'load_space'; space: Space }
  | { kind: 'add_links'; space: Space; links: ValidatedLink[] }
  /** `urls`: every link given to the save, for the discovery of the new space. */
  | { kind: 'create_space'; name: string; links: ValidatedLink[]; urls: string[] }
  | {
      kind: 'create_merged';
      name: string;
      description: string;
      resources: { title: string; url: string }[];
      count: number;
    }
  /** The automatic save: it goes ahead even when the conversation is reset meanwhile. */
  | { kind: 'save_later'; ms: number; links: ValidatedLink[]; promised: Destination };

/** One move of an answer: a bot message, a state change, a signal to the user or an effect. */
export type Move =
  | { kind: 'say'; text: string; extra?: Partial<AssistantMessage> }
  | { kind: 'set'; patch: Partial<ConversationSnapshot> }
  | { kind: 'toast'; tone: 'success' | 'error'; text: string }
  | { kind: 'close' }
  /** `afterMs`: later, and even when the conversation is reset meanwhile. */
  | { kind: 'navigate'; path: string; afterMs?: number }
  | { kind: 'discover'; urls: string[] }
  /** The input, its command known, is answered by the input table. */
  | { kind: 'plan_input'; input: Input }
  /** A playlist a free-chat reply named, offered for checking. */
  | { kind: 'offer_playlist'; playlist: string }
  | Effect;

const say = (text: string): Move => ({ kind: 'say', text });
const set = (patch: Partial<ConversationSnapshot>): Move => ({ kind: 'set', patch });

export interface Input {
  text: string;
  command: AssistantCommand | undefined;
  /** The state when the input arrived: the step always follows it. */
  arrivedIn: AssistantState;
}

function createMoves(conversation: ConversationSnapshot, text: string): Move[] {
  // A name ends where the first link begins.
  const name = extractSpaceName(textBeforeLinks(text)) ?? (conversation.spaceName || undefined);
  if (!name)
    return [
      say('Great! What would you like to search or name your new space?'),
      set({ ...keepForPick(conversation, extractLinks(text)), state: 'waiting_title' }),
    ];
  // The answer promises a new space: the next save creates it, even when
  // the name is that of a space picked earlier.
  return [
    say(
      `Got it! I'll create "${name}". Now, please share your links with me - paste multiple or send one by one.`,
    ),
    set({ ...aimAt(conversation, { kind: 'new', name }), state: 'waiting_links' }),
    ...checkForTarget(conversation, extractLinks(text)),
  ];
}

function searchMoves(conversation: ConversationSnapshot, text: string): Move[] {
  const term = extractSearchTerm(textBeforeLinks(text));
  const links = extractLinks(text);
  if (!term)
    return [
      say('Please provide a space name to search for.'),
      set({ ...keepForPick(conversation, links), state: 'waiting_title' }),
    ];
  return [
    say(`Got it! I'll search for "${term}".`),
    set({ state: 'waiting_title' }),
    { kind: 'suggest', query: term, wait: false, ...(links.length > 0 ? { links } : {}) },
  ];
}

/** Switch from a picked existing space to a new one, optionally named. */
export function restartMoves(
  conversation: ConversationSnapshot,
  name?: string,
  links: string[] = [],
): Move[] {
  const hadPicked = conversation.pickedSpace !== undefined;
  const moves: Move[] = [
    set({ ...aimAt(conversation, { kind: 'new', name: name ?? '' }), state: 'waiting_title' }),
  ];
  if (!name) {
    moves.push(
      say(
        hadPicked
          ? "Sure! I'll create a new space instead. What would you like to name your space?"
          : 'Sure! What would you like to search or name your space?',
      ),
    );
    return moves;
  }
  if (hadPicked)
    moves.push(
      say(
        `Got it! I'll change the space name to "${name}" and create a new space instead of adding to the existing one. Let me check for similar existing spaces...`,
      ),
    );
  moves.push({ kind: 'suggest', query: name, wait: false, ...(links.length > 0 ? { links } : {}) });
  return moves;
}

function renameMoves(conversation: ConversationSnapshot, text: string): Move[] {
  const newName = extractNewSpaceName(textBeforeLinks(text));
  const { spaceName, pickedSpace } = conversation;
  if (newName) {
    const from = spaceName ? ` from "${spaceName}"` : '';
    const instead = pickedSpace ? ` (instead of adding to "${pickedSpace.title}")` : '';
    return [
      say(
        `Got it! I'll change the space name${from} to "${newName}"${instead}. Let me check for similar existing spaces...`,
      ),
      ...restartMoves(conversation, newName, extractLinks(text)),
    ];
  }
  const currently = spaceName ? ` (currently "${spaceName}")` : '';
  const instead = pickedSpace
    ? ` I'll also create a new space instead of adding to "${pickedSpace.title}".`
    : '';
  return [
    say(
      `I understand you want to change the space name${currently}.${instead} What would you like to call it instead?`,
    ),
    ...restartMoves(conversation),
    set(keepForPick(conversation, extractLinks(text))),
  ];
}

function stepMoves(conversation: ConversationSnapshot, step: StepKind, input: Input): Move[] {
  const { text, command } = input;
  switch (step) {
    case 'none':
      return [];
    case 'suggest':
      return [{ kind: 'suggest', query: text, wait: true }];
    case 'links': {
      const links = extractLinks(text);
      if (links.length > 0) return checkForTarget(conversation, links);
      if (text.toLowerCase() === 'done')
        return [{ kind: 'save', links: conversation.validatedLinks }];
      return [say(noLinksFoundText)];
    }
    case 'merge_confirmation':
      return [{ kind: 'merge_confirmation', text, command }];
    case 'merge_name':
      return [{ kind: 'merge_name', text, command }];
  }
}

/** The moves of a command that names what comes next (a new space, a merge, a new name). */
function leadingMoves(
  conversation: ConversationSnapshot,
  command: AssistantCommand,
  text: string,
): Move[] | undefined {
  switch (command) {
    case AssistantCommand.CREATE_NEW_SPACE:
      return createMoves(conversation, text);
    case AssistantCommand.MERGE_SPACES:
      // A merge joins spaces, not links: links given with it are not kept,
      // and the user is told so rather than seeing them vanish.
      return extractLinks(text).length > 0
        ? [say(mergeLeavesLinksText), { kind: 'start_merge' }]
        : [{ kind: 'start_merge' }];
    case AssistantCommand.RENAME_SPACE:
      return renameMoves(conversation, text);
    case AssistantCommand.SEARCH_SPACE:
      return searchMoves(conversation, text);
    default:
      return undefined;
  }
}

/**
 * The answer to one input (the reset words aside, which the hook handles
 * first): the command of a routed state is handled, then the step of the
 * state the input arrived in. A message that begins with one of the panel's
 * commands is that command in every state, and the step of a state that
 * reads no commands does not follow it.
 */
export function planInput(conversation: ConversationSnapshot, input: Input): Move[] {
  const rule = inputRules[input.arrivedIn];
  const stepKind = rule.step;
  if (rule.routing !== 'commands') {
    const panel = panelCommand(input.text);
    const moves = panel && leadingMoves(conversation, panel, input.text);
    return moves ?? stepMoves(conversation, stepKind, input);
  }
  const moves: Move[] = [];
  switch (input.command) {
    case undefined:
      if (rule.linksBeforeChat && extractLinks(input.text).length > 0)
        return stepMoves(conversation, 'links', input);
      if (rule.linksForPick && textOutsideLinks(input.text).trim() === '')
        return waitForPick(conversation, extractLinks(input.text));
      return [set({ state: 'chatting' }), { kind: 'free_chat', text: input.text }];
    case AssistantCommand.CREATE_NEW_SPACE:
    case AssistantCommand.MERGE_SPACES:
    case AssistantCommand.RENAME_SPACE:
    case AssistantCommand.SEARCH_SPACE:
      // The command's own moves, without the state's step: under suggestions
      // that step would search for the whole sentence, command word and all.
      return leadingMoves(conversation, input.command, input.text)!;
    case AssistantCommand.CONFIRM_MERGE:
      // Spaces picked for a merge, then a turn of another kind: the merge
      // steps still read the confirmation.
      if (stepKind === 'none' && conversation.mergeSelection.length > 0)
        return stepMoves(conversation, 'merge_confirmation', input);
      break;
    case AssistantCommand.CANCEL_MERGE:
      break;
    default:
      moves.push(say(notUnderstoodText));
  }
  // Links pasted after a summary go with the links summed up, whatever
  // words come with them.
  const step = rule.linksBeforeChat && extractLinks(input.text).length > 0 ? 'links' : stepKind;
  return [...moves, ...stepMoves(conversation, step, input)];
}

/** A playlist that a free-chat reply offered, asked to be checked: summed up, never saved on its own. */
export function checkOfferMoves(playlist: string): Move[] {
  return [
    set({ state: 'processing_links' }),
    { kind: 'process_links', links: [playlist], autoSave: false },
  ];
}

/** The conversation after the messages and state changes of some moves (effects left out). */
export function applyMoves(conversation: Conversation, moves: readonly Move[]): Conversation {
  return moves.reduce((next, move) => {
    if (move.kind === 'say')
      return conversationReducer(next, {
        type: 'say',
        message: makeMessage('bot', move.text, move.extra),
      });
    if (move.kind === 'set') return conversationReducer(next, { type: 'set', patch: move.patch });
    return next;
  }, conversation);
}
