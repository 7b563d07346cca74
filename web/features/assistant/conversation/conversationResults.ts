import type { Space } from '../../../data/records';
import type { Input, Move } from './conversationMachine';
import {
  AssistantCommand,
  type AssistantMessage,
  type AssistantState,
  type ConversationSnapshot,
  type ValidatedLink,
} from './conversationTypes';
import { toValidatedLinks } from './savedLinks';

// ---------------------------------------------------------------------------
// The results table: what the conversation does with what an operation
// brought back. The operations (links.ts, spaceOps.ts) only ask the back end
// and hand over an outcome; `results` maps the conversation and the outcome
// to the next state, the messages and the further moves. Everything here is
// pure.
// ---------------------------------------------------------------------------

export const noValidLinksText =
  "No valid links found. Please share new links, or type 'reset' to start it over.";
export const mergeLeavesLinksText =
  "Merging spaces doesn't take links, so I left out the ones in your message. Please paste them again once the merge is done.";
export const noLinksText =
  "I didn't find any links in your message. Please share the links you'd like to add to your space, or type 'reset' to start it over.";

/** How long after a clean check the links are saved on their own. */
export const autoSaveDelayMs = 1000;
/** How long the success message of a creation stays before the new space opens. */
export const createdNavigationDelayMs = 2000;
/** How long the success message of a merge stays before the merged space opens. */
export const mergedNavigationDelayMs = 3000;

/** Where the links of a save go: an existing space, or a new space of that name. */
export type Destination = Pick<ConversationSnapshot, 'pickedSpace' | 'spaceName'>;

/** Where a message tells the user the links will go. */
export type Target = { kind: 'space'; space: Space } | { kind: 'new'; name: string };

/** The URLs of the links a space holds. */
function heldBy(space: Space | undefined): Set<string> {
  return new Set((space?.resources ?? []).map((resource) => resource.link));
}

/**
 * The one rule of a message that names where links will go: from then on
 * the next save goes there and nowhere else, and the links waiting in the
 * conversation are those given for that target. Leaving a picked space
 * drops its links (the space's own ones, and those given for it, and those
 * of a save into it that failed); a new space that gets another name keeps
 * the links given for it; the same space, loaded again, brings its own
 * links as they are now and keeps those given for it.
 */
export function aimAt(
  conversation: Destination & Pick<ConversationSnapshot, 'validatedLinks'>,
  target: Target,
): Partial<ConversationSnapshot> {
  const { pickedSpace } = conversation;
  if (target.kind === 'new') {
    const leaving = pickedSpace !== undefined;
    return {
      pickedSpace: undefined,
      spaceName: target.name,
      ...(leaving ? { validatedLinks: [], unsavedLinks: [] } : {}),
    };
  }
  if (pickedSpace?.id === target.space.id) {
    const own = heldBy(pickedSpace);
    const fresh = toValidatedLinks(target.space);
    const known = new Set(fresh.map((link) => link.url));
    const given = conversation.validatedLinks.filter(
      (link) => !own.has(link.url) && !known.has(link.url),
    );
    return { pickedSpace: target.space, validatedLinks: [...fresh, ...given] };
  }
  return {
    pickedSpace: target.space,
    validatedLinks: toValidatedLinks(target.space),
    unsavedLinks: [],
  };
}

/** "1 link", "2 links". */
function linkCount(count: number): string {
  return count === 1 ? '1 link' : `${count} links`;
}

/**
 * Links given before their target is named or picked (a search that offers
 * spaces, a command that asks for the name): they wait for it, unchecked.
 */
export function keepForPick(
  conversation: Pick<ConversationSnapshot, 'pickLinks'>,
  links: readonly string[],
): Pick<ConversationSnapshot, 'pickLinks'> {
  return { pickLinks: [...new Set([...(conversation.pickLinks ?? []), ...links])] };
}

/** Links given while spaces are offered to pick from: they wait for the pick, and the user is told so. */
export function waitForPick(
  conversation: Pick<ConversationSnapshot, 'pickLinks'>,
  links: readonly string[],
): Move[] {
  const kept = keepForPick(conversation, links);
  const count = kept.pickLinks?.length ?? 0;
  return count > 0
    ? [set(kept), say(`I'll keep your ${linkCount(count)} for the space you pick.`)]
    : [];
}

/**
 * The links given for the target just named (by a command, a search that
 * found nothing, or a pick once the space is loaded): those of the message
 * that named it, and those that waited for it to be named or picked. They are
 * checked for that target like links pasted once it is named.
 */
export function checkForTarget(
  conversation: Pick<ConversationSnapshot, 'pickLinks'>,
  links: readonly string[],
): Move[] {
  const { pickLinks: given = [] } = keepForPick(conversation, links);
  return given.length > 0
    ? [set({ state: 'processing_links', pickLinks: [] }), { kind: 'process_links', links: given }]
    : [];
}

/** Leaving the pick of a target for something else: the links that waited for it are dropped, and told so. */
function leavePick(conversation: Pick<ConversationSnapshot, 'pickLinks'>): Move[] {
  const { pickLinks = [] } = conversation;
  if (pickLinks.length === 0) return [];
  return [
    say(
      `The ${linkCount(pickLinks.length)} you gave ${pickLinks.length === 1 ? 'was' : 'were'} not saved: no space was picked for ${pickLinks.length === 1 ? 'it' : 'them'}.`,
    ),
    set({ pickLinks: [] }),
  ];
}

/**
 * The links waiting for the conversation's target: every link shown valid
 * for it (in a summary, or in a save that failed) that it does not hold
 * yet, each once. They wait until they are saved or the target is left.
 */
export function waitingLinks(conversation: ConversationSnapshot): ValidatedLink[] {
  const { pickedSpace, validatedLinks, unsavedLinks = [] } = conversation;
  const own = heldBy(pickedSpace);
  return withoutRepeatedUrls([...unsavedLinks, ...validatedLinks]).filter(
    (link) => !own.has(link.url),
  );
}

/** A rejected link of a batch, with the reason shown. */
export interface RejectedLink {
  url: string;
  message: string;
}

/** What an operation brought back, or a user's click on something it showed. */
export type Outcome =
  // An input, once its command is known (the classifier may take a while).
  | { kind: 'classified'; input: Input }
  // A free-chat reply: it failed, or it ended (naming a playlist or not).
  | { kind: 'chat_failed' }
  | { kind: 'chat_replied'; playlist: string | undefined }
  // Suggestions for a name.
  /** `links`: given with the name; they go with the new space it names. */
  | { kind: 'no_match'; query: string; links?: string[] }
  /** `links`: given with the name; they wait for the target the user picks. */
  | { kind: 'found'; query: string; candidates: Space[]; links?: string[] }
  /** A suggested space was clicked; `picked` follows once it has been loaded. */
  | { kind: 'picking'; space: Space }
  /** `loaded`: the full space, when loading it worked. */
  | { kind: 'picked'; space: Space; loaded: Space | undefined }
  // A link check.
  /** `links`: the batch under check. */
  | { kind: 'checking'; links: string[] }
  | { kind: 'playlist_detected' }
  | { kind: 'playlist_unread' }
  | { kind: 'announced'; count: number; expanded: boolean }
  | {
      kind: 'checked';
      count: number;
      accepted: ValidatedLink[];
      /** Links of a failed save pasted again: valid without a new check. */
      retried: ValidatedLink[];
      rejected: RejectedLink[];
      /** False: always the summary, never a save on its own. */
      autoSave: boolean;
    }
  | { kind: 'check_failed' }
  // Saving.
  /**
   * A save asked for (the word "done", the quick-save button, the automatic
   * save). `promised`: where the automatic save was announced to go, used
   * only once the conversation no longer awaits it (a reset).
   */
  | { kind: 'save'; links: ValidatedLink[]; promised?: Destination }
  | { kind: 'saved'; space: Space; sent: number; addedCount: number | undefined }
  | { kind: 'save_failed'; space: Space; links: ValidatedLink[] }
  | { kind: 'created'; name: string; sent: number; id: string | undefined; urls: string[] }
  | { kind: 'create_failed'; name: string; links: ValidatedLink[] }
  // Merging.
  | { kind: 'merge_listed'; spaces: Space[] }
  | { kind: 'toggled'; space: Space }
  | { kind: 'merge'; name: string }
  | { kind: 'merged'; name: string; unique: number; count: number; id: string | undefined }
  | { kind: 'merge_failed' };

/**
 * The outcomes of a write: the change was made (or refused) on the server,
 * so it is told when it ends, whatever the conversation has gone on to.
 */
export const writeOutcomes = [
  'saved',
  'save_failed',
  'created',
  'create_failed',
  'merged',
  'merge_failed',
] as const satisfies readonly Outcome['kind'][];
export type WriteOutcome = Outcome & { kind: (typeof writeOutcomes)[number] };

export function isWriteOutcome(outcome: Outcome): outcome is WriteOutcome {
  return (writeOutcomes as readonly string[]).includes(outcome.kind);
}

/** What the results read besides the conversation. */
export interface ResultWorld {
  /** The assistant runs on a target space (Part of its opening). */
  hasTargetSpace: boolean;
}

const say = (text: string, extra?: Partial<AssistantMessage>): Move => ({
  kind: 'say',
  text,
  ...(extra ? { extra } : {}),
});
const set = (patch: Partial<ConversationSnapshot>): Move => ({ kind: 'set', patch });

function spacePath(spaceId: string): string {
  return `/open-space/${spaceId}`;
}

/** The links in their order, each URL once. */
function withoutRepeatedUrls(links: readonly ValidatedLink[]): ValidatedLink[] {
  const seen = new Set<string>();
  return links.filter((link) => !seen.has(link.url) && Boolean(seen.add(link.url)));
}

function checkedMoves(
  conversation: ConversationSnapshot,
  outcome: Outcome & { kind: 'checked' },
  world: ResultWorld,
): Move[] {
  const { count, accepted, retried, rejected, autoSave } = outcome;
  const { validatedLinks, pickedSpace, spaceName } = conversation;
  const gathered = [...validatedLinks, ...accepted];
  const moves: Move[] = [set({ validatedLinks: gathered, checkingLinks: [] })];
  const valid = [...retried, ...accepted];
  const clean = rejected.length === 0 && valid.length > 0;
  const hasDestination = pickedSpace !== undefined || spaceName.trim() !== '';
  if (autoSave && clean && hasDestination) {
    // Every link shown valid for this target goes with this batch (those of
    // a summary, and of a save that failed). The user has seen them
    // accepted: a reset within that second does not lose them.
    moves.push(set({ autoSaving: true, processing: false }), {
      kind: 'save_later',
      ms: autoSaveDelayMs,
      links: waitingLinks({ ...conversation, validatedLinks: gathered }),
      promised: { pickedSpace, spaceName },
    });
    return moves;
  }
  const issues =
    rejected.length > 0
      ? `❌ ${rejected.length} links had issues:\n${rejected
          .map(({ url, message }) => `  • ${url}\n    ${message}\n`)
          .join('')}\n`
      : '';
  const ready = world.hasTargetSpace
    ? ''
    : `🎯 Your space "${pickedSpace?.title ?? spaceName}" is ready!\n\n`;
  moves.push(
    set({ autoSaving: false }),
    say(
      `✨ I've analyzed ${count} total links:\n\n${issues}✅ ${valid.length} links are valid.\n${ready}`,
      {
        validatedLinks: valid,
      },
    ),
  );
  // Nothing to save from this batch (the links were all refused, or were
  // there already): wait for other links.
  if (valid.length === 0) moves.push(say(noValidLinksText), set({ state: 'waiting_links' }));
  else moves.push(set({ state: 'ready_to_create' }));
  moves.push(set({ processing: false }));
  return moves;
}

function saveMoves(
  conversation: ConversationSnapshot,
  outcome: Outcome & { kind: 'save' },
): Move[] {
  const { links, promised } = outcome;
  // While the conversation awaits the automatic save, the save goes where
  // the conversation now says; after a reset, where it was announced.
  const destination = promised && !conversation.autoSaving ? promised : conversation;
  const { pickedSpace, spaceName } = destination;
  const moves: Move[] = [set({ autoSaving: false })];
  if (!pickedSpace && spaceName.trim() === '')
    return [
      ...moves,
      say('Can you give your space name or keywords?'),
      set({ state: 'waiting_title' }),
    ];
  if (links.length === 0)
    return [
      ...moves,
      say('Your space needs at least one link. Please share some links with me!'),
      set({ state: pickedSpace ? 'adding_to_existing' : 'waiting_links' }),
    ];
  const held = new Set((pickedSpace?.resources ?? []).map((resource) => resource.link));
  const remaining = links.filter((link) => !held.has(link.url));
  const dropped = links.length - remaining.length;
  if (dropped > 0) moves.push(say(`I've removed ${dropped} duplicate links from your message.`));
  if (remaining.length === 0)
    return [...moves, say(noValidLinksText), set({ state: 'waiting_links' })];
  // Saving to the target as it stands: a pick still awaited is left.
  moves.push(...leavePick(conversation), set({ state: 'saving' }));
  if (pickedSpace)
    return [
      ...moves,
      say(`🚀 Adding your links to "${pickedSpace.title}"...`),
      { kind: 'add_links', space: pickedSpace, links: remaining },
    ];
  return [
    ...moves,
    say('🚀 Creating your space now...'),
    {
      kind: 'create_space',
      name: spaceName,
      links: remaining,
      urls: links.map((link) => link.url),
    },
  ];
}

/**
 * States in which a click on a listed space only changes the selection (a
 * save under way, or one about to begin on its own).
 */
const busyStates: readonly AssistantState[] = ['processing_links', 'saving', 'merging_spaces'];

/** The check under way is dropped: its answer is stale, and input is taken again. */
const leaveCheck: Partial<ConversationSnapshot> = { processing: false, checkingLinks: [] };

/** The check under way is dropped, its links waiting for the space being picked. */
function handOverCheck(conversation: ConversationSnapshot): Partial<ConversationSnapshot> {
  return { ...leaveCheck, ...keepForPick(conversation, conversation.checkingLinks ?? []) };
}

/** A space was made: nothing of its target is left to save. */
const madeTarget: Partial<ConversationSnapshot> = {
  spaceName: '',
  pickedSpace: undefined,
  validatedLinks: [],
  unsavedLinks: [],
};

function mergeMoves(conversation: ConversationSnapshot, name: string): Move[] {
  const selection = conversation.mergeSelection;
  if (selection.length < 2)
    return [say('You need to select at least 2 spaces to merge. Please select more spaces first.')];
  const seen = new Set<string>();
  const resources: { title: string; url: string }[] = [];
  for (const space of selection)
    for (const resource of space.resources ?? []) {
      if (!resource.link) continue;
      const key = resource.link.toLowerCase();
      if (seen.has(key)) continue;
      seen.add(key);
      resources.push({ title: resource.title, url: resource.link });
    }
  return [
    set({ state: 'merging_spaces' }),
    say(`🚀 Merging ${selection.length} spaces into "${name}"...`),
    {
      kind: 'create_merged',
      name,
      description: `Merged from: ${selection.map((space) => space.title).join(', ')}`,
      resources,
      count: selection.length,
    },
  ];
}

/** Input while spaces are being picked: "confirm merge" asks for the merged space's name. */
export function mergeConfirmationMoves(
  conversation: ConversationSnapshot,
  command: AssistantCommand | undefined,
): Move[] {
  const count = conversation.mergeSelection.length;
  if (command === AssistantCommand.CONFIRM_MERGE && count >= 2)
    return [
      say(
        `Great! You've selected ${count} spaces to merge. What would you like to name the new merged space?`,
      ),
      set({ state: 'confirming_merge' }),
    ];
  return [
    say(
      `Please select spaces from the list above by clicking on them. You currently have ${count} selected. You need at least 2 spaces to merge.`,
    ),
  ];
}

/** Input once the merge is confirmed: "yes" merges, "no" cancels, anything else is the name. */
export function mergeNameMoves(
  conversation: ConversationSnapshot,
  text: string,
  command: AssistantCommand | undefined,
): Move[] {
  const answer = text.toLowerCase();
  const { spaceName, mergeSelection } = conversation;
  if (answer === 'yes') return mergeMoves(conversation, spaceName || 'Merged Space');
  if (command === AssistantCommand.CANCEL_MERGE || answer === 'no')
    return [
      say("Merge cancelled. You can start over by saying 'merge spaces' again."),
      set({ state: 'greeting', mergeSelection: [] }),
    ];
  const titles = mergeSelection.map((space) => space.title).join(', ');
  const total = mergeSelection.reduce((sum, space) => sum + (space.resourceCount ?? 0), 0);
  return [
    set({ spaceName: text }),
    say(
      `Perfect! I'll merge these ${mergeSelection.length} spaces:\n• ${titles}\n\nInto a new space called "${text}" with approximately ${total} resources.\n\nType "yes" to confirm or "no" to cancel.`,
    ),
  ];
}

const everyState: readonly AssistantState[] = [
  'greeting',
  'chatting',
  'waiting_title',
  'showing_suggestions',
  'waiting_links',
  'processing_links',
  'ready_to_create',
  'ready_to_save',
  'adding_to_existing',
  'saving',
  'selecting_spaces_to_merge',
  'confirming_merge',
  'merging_spaces',
];
const except = (...left: AssistantState[]) => everyState.filter((state) => !left.includes(state));
/** Nothing new starts while a save or a merge is being made. */
const idle = except('saving', 'merging_spaces');
const suggesting: readonly AssistantState[] = ['waiting_title', 'showing_suggestions'];
const checking: readonly AssistantState[] = ['processing_links'];
const saving: readonly AssistantState[] = ['saving'];
const merging: readonly AssistantState[] = ['merging_spaces'];

/**
 * The rows of the table: the states in which each outcome is read. In any
 * other state it changes nothing: the conversation has gone on without it.
 */
export const expectedIn: Readonly<Record<Outcome['kind'], readonly AssistantState[]>> = {
  classified: idle,
  chat_failed: ['chatting'],
  chat_replied: ['chatting'],
  no_match: suggesting,
  found: suggesting,
  picking: idle,
  picked: ['adding_to_existing'],
  checking,
  playlist_detected: checking,
  playlist_unread: checking,
  announced: checking,
  checked: checking,
  check_failed: checking,
  save: idle,
  saved: saving,
  save_failed: saving,
  created: saving,
  create_failed: saving,
  merge_listed: idle,
  toggled: everyState,
  merge: ['confirming_merge'],
  merged: merging,
  merge_failed: merging,
};

/**
 * The conversation's answer to an outcome of the turn `turn`. An answer
 * that only informs is dropped when a later input or click has begun another
 * turn, or when the state it is in does not expect it. The outcome of a
 * write is always told (its messages, toasts, closing and navigation); only
 * the conversation that awaits it (its turn, its state) also takes its
 * changes of state: one that went on meanwhile (a reset) stays where it is.
 */
export function results(
  conversation: ConversationSnapshot,
  outcome: Outcome,
  world: ResultWorld,
  turn: number,
): Move[] {
  const awaited =
    turn === conversation.turn && expectedIn[outcome.kind].includes(conversation.state);
  if (awaited) return answerTo(conversation, outcome, world);
  if (!isWriteOutcome(outcome)) return [];
  return answerTo(conversation, outcome, world).filter((move) => move.kind !== 'set');
}

/**
 * What is told of a write that ends once the panel has gone: the toast of
 * its success, or its apology as an error toast, with no navigation.
 */
export function toldAfterLeaving(
  conversation: ConversationSnapshot,
  outcome: WriteOutcome,
): Move[] {
  const told = answerTo(conversation, outcome, { hasTargetSpace: false });
  const toasts = told.filter((move) => move.kind === 'toast');
  if (toasts.length > 0) return toasts;
  const first = told.find((move) => move.kind === 'say');
  if (!first || first.kind !== 'say') return [];
  const failed = outcome.kind.endsWith('_failed');
  // A merge has no toast of its own: its message's first line says what was made.
  return [
    {
      kind: 'toast',
      tone: failed ? 'error' : 'success',
      text: first.text.split('\n')[0]!,
    },
  ];
}

function answerTo(
  conversation: ConversationSnapshot,
  outcome: Outcome,
  world: ResultWorld,
): Move[] {
  switch (outcome.kind) {
    case 'classified':
      return [{ kind: 'plan_input', input: outcome.input }];
    case 'chat_failed':
      return [
        say('Sorry, I encountered an error while processing your request. Please try again.'),
      ];
    case 'chat_replied':
      return outcome.playlist ? [{ kind: 'offer_playlist', playlist: outcome.playlist }] : [];
    case 'no_match':
      return [
        say(
          `Perfect! "${outcome.query}" is a great name. Share your links with me - I'll validate and organize them for you! 💡`,
        ),
        set({
          ...aimAt(conversation, { kind: 'new', name: outcome.query }),
          state: 'waiting_links',
        }),
        ...checkForTarget(conversation, outcome.links ?? []),
      ];
    case 'found':
      return [
        set({ spaceName: outcome.query, state: 'showing_suggestions' }),
        say(
          `I found ${outcome.candidates.length} existing spaces that might be similar to "${outcome.query}".`,
          {
            suggestedSpaces: outcome.candidates,
            showButton: true,
            buttonText: `Or create new space - "${outcome.query}"`,
            buttonCommand: AssistantCommand.CREATE_NEW_SPACE,
          },
        ),
        // The links of this search join those still waiting for a pick.
        ...waitForPick(conversation, outcome.links ?? []),
      ];
    case 'picking':
      // Picking drops every link given earlier, for whatever target, except
      // those of the search it picks from and those under check: they are
      // checked for the picked space once it is loaded.
      return [
        set({
          ...aimAt(
            { ...conversation, pickedSpace: undefined },
            { kind: 'space', space: outcome.space },
          ),
          ...(conversation.processing ? handOverCheck(conversation) : {}),
          state: 'adding_to_existing',
        }),
        { kind: 'load_space', space: outcome.space },
      ];
    case 'picked': {
      const space = outcome.loaded ?? outcome.space;
      return [
        // As when it was picked: only the space's own links, as loaded.
        set(aimAt({ ...conversation, pickedSpace: undefined }, { kind: 'space', space })),
        say(
          `Great choice! Space "${outcome.space.title}" is selected. Now, you can paste content link(s) with me...`,
        ),
        ...checkForTarget(conversation, []),
      ];
    }

    case 'checking':
      return [set({ processing: true, checkingLinks: outcome.links })];
    case 'playlist_detected':
      return [
        say("I've detected a YouTube playlist! Let me extract the individual videos for you..."),
      ];
    case 'playlist_unread':
      return [{ kind: 'toast', tone: 'error', text: 'Failed to extract links from playlist' }];
    case 'announced': {
      const { count, expanded } = outcome;
      const text =
        count > 1
          ? `Perfect! I found ${count} total links${expanded ? ' after extraction' : ''}. Let me validate them...`
          : count === 1
            ? 'Perfect! I found 1 link. Let me validate it...'
            : noLinksText;
      return [say(text, { processingLinks: true })];
    }
    case 'checked':
      return checkedMoves(conversation, outcome, world);
    case 'check_failed':
      return [
        say('😔 Sorry, something went wrong while processing your links. Please try again!'),
        set({ state: 'waiting_links', processing: false, checkingLinks: [] }),
      ];

    case 'save':
      return saveMoves(conversation, outcome);
    case 'saved': {
      const { space, sent, addedCount } = outcome;
      if (addedCount === 0)
        // The back end added nothing (the space holds these links already,
        // e.g. saved from another window): no success is reported.
        return [
          set({ unsavedLinks: [], state: 'adding_to_existing' }),
          say(
            `Nothing new was added to "${space.title}": it already holds these links. You can paste other link(s) with me...`,
          ),
        ];
      const added = addedCount ?? sent;
      const word = added === 1 ? 'resource' : 'resources';
      return [
        set({ unsavedLinks: [] }),
        say(`🎉 Success! I've added ${added} new ${word} to "${space.title}"!`),
        {
          kind: 'toast',
          tone: 'success',
          text: `${added} ${word} added to "${space.title}" successfully!`,
        },
        { kind: 'close' },
        { kind: 'navigate', path: spacePath(space.id) },
      ];
    }
    case 'save_failed':
      return [
        say(
          '😔 Sorry, something went wrong while adding links to the existing space. Please try again!',
        ),
        set({
          ...aimAt(conversation, { kind: 'space', space: outcome.space }),
          state: 'adding_to_existing',
          unsavedLinks: outcome.links,
        }),
      ];
    case 'created': {
      const moves: Move[] = [
        set({ unsavedLinks: [] }),
        say(
          `🎉 Congratulations! Your space "${outcome.name}" has been created successfully with ${outcome.sent} links! Redirecting you to your new space...`,
        ),
      ];
      if (outcome.id)
        moves.push(
          { kind: 'toast', tone: 'success', text: 'Space created successfully!' },
          { kind: 'discover', urls: outcome.urls },
          // The new space opens even when the conversation is reset meanwhile.
          { kind: 'navigate', path: spacePath(outcome.id), afterMs: createdNavigationDelayMs },
        );
      // Without its id the new space cannot be opened: the conversation
      // starts over rather than wait for a navigation that never comes.
      else moves.push(set({ ...madeTarget, state: 'greeting' }));
      return moves;
    }
    case 'create_failed':
      // Kept for the next try: pasted links go with them, the quick save sends them.
      return [
        say('😔 Sorry, something went wrong while creating your space. Please try again!'),
        set({
          ...aimAt(conversation, { kind: 'new', name: outcome.name }),
          state: 'ready_to_save',
          unsavedLinks: outcome.links,
        }),
      ];

    case 'merge_listed': {
      const { spaces } = outcome;
      if (spaces.length < 2)
        return [
          say(
            'You need at least 2 spaces to merge them together. You currently have less than 2 spaces. Would you like to create a new space instead?',
          ),
        ];
      return [
        ...leavePick(conversation),
        set({ state: 'selecting_spaces_to_merge', mergeSelection: [] }),
        say(
          `Great! I found ${spaces.length} spaces in your account. Select the spaces you want to merge together. You need to pick at least 2 spaces:`,
          { availableSpaces: spaces },
        ),
      ];
    }
    case 'toggled': {
      const { space } = outcome;
      const selection = conversation.mergeSelection;
      // A click on the list while links are checked turns to the merge: the
      // links under check are left out, and the user is told so.
      const leaving: Move[] = conversation.processing
        ? [set({ ...leaveCheck, state: 'selecting_spaces_to_merge' }), say(mergeLeavesLinksText)]
        : [];
      // A click on the list is a merge step: "confirm merge" is then read
      // as such, whatever was said in between.
      const busy = busyStates.includes(conversation.state) && !conversation.processing;
      const selecting: Partial<ConversationSnapshot> = busy
        ? {}
        : { state: 'selecting_spaces_to_merge' };
      if (selection.some((chosen) => chosen.id === space.id)) {
        const next = selection.filter((chosen) => chosen.id !== space.id);
        return [
          ...leaving,
          set({ mergeSelection: next, ...selecting }),
          say(
            next.length > 0
              ? `Removed "${space.title}" from selection. You now have ${next.length} spaces selected.`
              : `Removed "${space.title}" from selection. Select at least 2 spaces to merge.`,
          ),
        ];
      }
      const next = [...selection, space];
      return [
        ...leaving,
        ...(busy ? [] : leavePick(conversation)),
        set({ mergeSelection: next, ...selecting }),
        say(
          next.length >= 2
            ? `Added "${space.title}" to merge selection! You now have ${next.length} spaces selected. Type "confirm merge" when ready, or select more spaces.`
            : `Added "${space.title}" to merge selection! You now have ${next.length} spaces selected. Select at least one more space to merge.`,
        ),
      ];
    }
    case 'merge':
      return mergeMoves(conversation, outcome.name);
    case 'merged': {
      const moves: Move[] = [
        say(
          `🎉 Success! Created "${outcome.name}" with ${outcome.unique} unique resources from ${outcome.count} spaces!\n\n📝 Note: Your original spaces are still intact. You can delete them manually if needed.\n\nRedirecting you to your new merged space...`,
        ),
      ];
      // The merged space opens even when the conversation is reset meanwhile.
      if (outcome.id)
        moves.push({
          kind: 'navigate',
          path: spacePath(outcome.id),
          afterMs: mergedNavigationDelayMs,
        });
      moves.push(set({ mergeSelection: [], state: 'greeting' }));
      return moves;
    }
    case 'merge_failed':
      return [
        say('😔 Sorry, something went wrong while merging your spaces. Please try again!'),
        set({ state: 'selecting_spaces_to_merge' }),
      ];
  }
}
