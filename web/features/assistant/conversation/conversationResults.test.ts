import { describe, expect, it } from 'vitest';
import type { Space } from '../../../data/records';
import {
  applyMoves,
  conversationReducer,
  initialConversation,
  openingAction,
  planInput,
  type Move,
} from './conversationMachine';
import {
  expectedIn,
  mergeLeavesLinksText,
  noValidLinksText,
  results,
  type Outcome,
  type ResultWorld,
} from './conversationResults';
import type { AssistantCommand, ConversationSnapshot, ValidatedLink } from './conversationTypes';
import { toValidatedLinks } from './savedLinks';

const resource = (id: string, link: string) => ({
  id,
  title: id,
  link,
  resourceType: 'webpage' as const,
});
const bio: Space = {
  id: 's1',
  title: 'Bio',
  resourceCount: 1,
  resources: [resource('r1', 'https://held.example/bio')],
};
const chem: Space = {
  id: 's2',
  title: 'Chem',
  resourceCount: 2,
  resources: [
    resource('r2', 'https://held.example/chem'),
    resource('r3', 'https://HELD.example/bio'),
  ],
};
const link = (name: string): ValidatedLink => ({
  url: `https://new.example/${name}`,
  title: name,
  contentType: 'webpage',
  domain: 'new.example',
  status: { isValid: true, isChecking: false, isAccessible: true },
});
const [one, two] = [link('one'), link('two')];

/** As the conversation stands after the opening on Bio. */
const onBio: Partial<ConversationSnapshot> = {
  state: 'waiting_links',
  spaceName: 'Bio',
  pickedSpace: bio,
  validatedLinks: toValidatedLinks(bio),
};

type Event =
  /** `turn`: the turn the outcome answers; the conversation's own by default. */
  | { outcome: Outcome; world?: ResultWorld; turn?: number }
  | { input: string; command: AssistantCommand | undefined };

interface Row {
  name: string;
  before: Partial<ConversationSnapshot>;
  event: Event;
  state: ConversationSnapshot['state'];
  says: (string | RegExp)[];
  /** The moves other than messages and state changes, by kind. */
  moves?: string[];
  /** URLs of the links waiting in the conversation afterwards. */
  waiting?: string[];
  /** URLs of the links waiting, unchecked, for a pick afterwards. */
  forPick?: string[];
  also?: (after: ConversationSnapshot, moves: Move[]) => void;
}

const noTarget: ResultWorld = { hasTargetSpace: false };

function play(row: Pick<Row, 'before' | 'event'>) {
  const before = { ...initialConversation, ...row.before };
  const moves =
    'outcome' in row.event
      ? results(
          before,
          row.event.outcome,
          row.event.world ?? noTarget,
          row.event.turn ?? before.turn,
        )
      : planInput(before, {
          text: row.event.input,
          command: row.event.command,
          arrivedIn: before.state,
        });
  const after = applyMoves(before, moves);
  return {
    moves,
    after,
    says: after.messages.map((message) => message.content),
    others: moves.filter((move) => move.kind !== 'say' && move.kind !== 'set'),
  };
}

/**
 * Where the next save of some links goes, by the results table's own answer
 * (from a state that takes a save: after a success the panel takes none).
 */
function nextSave(conversation: ConversationSnapshot, links: ValidatedLink[] = [one]) {
  const state = expectedIn.save.includes(conversation.state) ? conversation.state : 'ready_to_save';
  const moves = results(
    { ...conversation, state },
    { kind: 'save', links },
    noTarget,
    conversation.turn,
  );
  const effect = moves.find((move) => move.kind === 'add_links' || move.kind === 'create_space');
  if (effect?.kind === 'add_links')
    return { to: `space ${effect.space.title}`, urls: effect.links.map((l) => l.url) };
  if (effect?.kind === 'create_space')
    return { to: `new ${effect.name}`, urls: effect.links.map((l) => l.url) };
  return { to: 'nowhere', urls: [] };
}

/** The target a bot text names, in the words of the texts that name one. */
function namedTarget(text: string): string | undefined {
  const newSpace = /^Got it! I'll create "(.*?)"|^Perfect! "(.*?)" is a great name/.exec(text);
  if (newSpace) return `new ${newSpace[1] ?? newSpace[2]}`;
  const space =
    /^Great choice! Space "(.*?)" is selected|for space "(.*?)"\.\.\.$|^🎉 Success! I've added \d+ new \w+ to "(.*?)"!$/.exec(
      text,
    );
  return space ? `space ${space[1] ?? space[2] ?? space[3]}` : undefined;
}

const rows: Row[] = [
  // Suggestions.
  {
    name: 'a search that finds nothing on an opened space names a new space',
    before: { ...onBio, state: 'waiting_title' },
    event: { outcome: { kind: 'no_match', query: 'Physics' } },
    state: 'waiting_links',
    says: [/^Perfect! "Physics" is a great name\. Share your links with me/],
    waiting: [],
  },
  {
    name: 'a search that finds spaces offers them and keeps the target',
    before: { ...onBio, state: 'waiting_title' },
    event: { outcome: { kind: 'found', query: 'Bio', candidates: [bio] } },
    state: 'showing_suggestions',
    says: ['I found 1 existing spaces that might be similar to "Bio".'],
    also: (after) => expect(after).toMatchObject({ spaceName: 'Bio', pickedSpace: bio }),
  },
  {
    name: '"Or create new space" under suggestions holding the opened space makes a new space',
    before: { ...onBio, state: 'showing_suggestions' },
    event: { input: 'create new space', command: 'create new space' },
    state: 'waiting_links',
    says: [/^Got it! I'll create "Bio"\./],
    waiting: [],
  },
  {
    name: 'a bare "/new" on the opened space makes the new space it announces',
    before: { ...onBio, state: 'ready_to_create' },
    event: { input: '/new', command: 'create new space' },
    state: 'waiting_links',
    says: [/^Got it! I'll create "Bio"\./],
    waiting: [],
  },
  {
    name: '"/new Bar" lets the opened space go with its links and those given for it',
    before: { ...onBio, state: 'ready_to_create', validatedLinks: [...onBio.validatedLinks!, one] },
    event: { input: '/new Bar', command: 'create new space' },
    state: 'waiting_links',
    says: [/^Got it! I'll create "Bar"\./],
    waiting: [],
  },
  {
    name: 'a rename on the opened space drops its links too',
    before: { ...onBio, state: 'ready_to_create' },
    event: { input: 'rename to Bar', command: 'rename space' },
    state: 'waiting_title',
    says: [
      /^Got it! I'll change the space name from "Bio" to "Bar" \(instead of adding to "Bio"\)/,
      /^Got it! I'll change the space name to "Bar" and create a new space instead/,
    ],
    moves: ['suggest'],
    waiting: [],
  },
  {
    name: 'renaming a new space keeps the links given for it',
    before: { state: 'ready_to_create', spaceName: 'Reading', validatedLinks: [one] },
    event: { input: '/new Bar', command: 'create new space' },
    state: 'waiting_links',
    says: [/^Got it! I'll create "Bar"\./],
    waiting: [one.url],
  },
  {
    name: 'picking a space after a failed creation drops the failed creation’s links',
    before: {
      state: 'showing_suggestions',
      spaceName: 'Bio',
      validatedLinks: [one],
      unsavedLinks: [one],
    },
    event: { outcome: { kind: 'picking', space: chem } },
    state: 'adding_to_existing',
    says: [],
    moves: ['load_space'],
    waiting: chem.resources!.map((r) => r.link),
    also: (after) => expect(after.unsavedLinks).toEqual([]),
  },
  {
    name: 'a picked space, loaded, brings its own links only',
    before: { state: 'adding_to_existing', pickedSpace: chem, validatedLinks: [one] },
    event: { outcome: { kind: 'picked', space: chem, loaded: { ...chem, resources: [] } } },
    state: 'adding_to_existing',
    says: ['Great choice! Space "Chem" is selected. Now, you can paste content link(s) with me...'],
    waiting: [],
  },

  // A link check.
  {
    name: 'a clean batch with a destination is saved a second later, with a failed save’s links',
    before: { state: 'processing_links', spaceName: 'Reading', unsavedLinks: [one] },
    event: {
      outcome: {
        kind: 'checked',
        count: 1,
        accepted: [two],
        retried: [],
        rejected: [],
        autoSave: true,
      },
    },
    state: 'processing_links',
    says: [],
    moves: ['save_later'],
    also: (after, moves) => {
      expect(after).toMatchObject({ autoSaving: true, processing: false });
      expect(moves.find((m) => m.kind === 'save_later')).toMatchObject({
        ms: 1000,
        links: [one, two],
        promised: { spaceName: 'Reading' },
      });
    },
  },
  {
    name: 'a batch with an issue after "/new Bar" sums up only the links given for Bar',
    before: { state: 'processing_links', spaceName: 'Bar', validatedLinks: [] },
    event: {
      outcome: {
        kind: 'checked',
        count: 2,
        accepted: [two],
        retried: [],
        rejected: [{ url: 'http://[bad', message: 'Invalid URL format' }],
        autoSave: true,
      },
    },
    state: 'ready_to_create',
    says: [
      '✨ I\'ve analyzed 2 total links:\n\n❌ 1 links had issues:\n  • http://[bad\n    Invalid URL format\n\n✅ 1 links are valid.\n🎯 Your space "Bar" is ready!\n\n',
    ],
    waiting: [two.url],
  },
  {
    name: 'a batch with nothing valid on a target space waits for other links',
    before: { ...onBio, state: 'processing_links' },
    event: {
      outcome: {
        kind: 'checked',
        count: 1,
        accepted: [],
        retried: [],
        rejected: [{ url: bio.resources![0]!.link, message: 'Duplicate webpage content' }],
        autoSave: true,
      },
      world: { hasTargetSpace: true },
    },
    state: 'waiting_links',
    // No ready line on a target space.
    says: [
      "✨ I've analyzed 1 total links:\n\n❌ 1 links had issues:\n  • https://held.example/bio\n    Duplicate webpage content\n\n✅ 0 links are valid.\n",
      noValidLinksText,
    ],
  },
  {
    name: 'a broken check apologises',
    before: { state: 'processing_links', processing: true },
    event: { outcome: { kind: 'check_failed' } },
    state: 'waiting_links',
    says: ['😔 Sorry, something went wrong while processing your links. Please try again!'],
    also: (after) => expect(after.processing).toBe(false),
  },

  // Saving.
  {
    name: 'the automatic save goes where the conversation now says ("/new Bar" within the second)',
    before: { state: 'waiting_links', spaceName: 'Bar', autoSaving: true },
    event: {
      outcome: { kind: 'save', links: [one], promised: { pickedSpace: bio, spaceName: 'Bio' } },
    },
    state: 'saving',
    says: ['🚀 Creating your space now...'],
    moves: ['create_space'],
    also: (_, moves) => expect(moves.at(-1)).toMatchObject({ name: 'Bar', links: [one] }),
  },
  {
    name: 'after a reset the automatic save goes where it was announced',
    before: { state: 'greeting' },
    event: {
      outcome: { kind: 'save', links: [one], promised: { pickedSpace: bio, spaceName: 'Bio' } },
    },
    state: 'saving',
    says: ['🚀 Adding your links to "Bio"...'],
    moves: ['add_links'],
  },
  {
    name: 'a save with nowhere to go asks for a name',
    before: { state: 'ready_to_create' },
    event: { outcome: { kind: 'save', links: [one] } },
    state: 'waiting_title',
    says: ['Can you give your space name or keywords?'],
  },
  {
    name: 'a save of only links the space holds sends nothing',
    before: { ...onBio },
    event: { outcome: { kind: 'save', links: toValidatedLinks(bio) } },
    state: 'waiting_links',
    says: ["I've removed 1 duplicate links from your message.", noValidLinksText],
  },
  {
    name: 'an addition reports what was added and opens the space',
    before: { ...onBio, state: 'saving', unsavedLinks: [one] },
    event: { outcome: { kind: 'saved', space: bio, sent: 2, addedCount: undefined } },
    state: 'saving',
    says: ['🎉 Success! I\'ve added 2 new resources to "Bio"!'],
    moves: ['toast', 'close', 'navigate'],
    also: (after, moves) => {
      expect(after.unsavedLinks).toEqual([]);
      expect(moves).toContainEqual({ kind: 'navigate', path: '/open-space/s1' });
    },
  },
  {
    name: 'an addition the back end answers with nothing added reports no success',
    before: { ...onBio, state: 'saving' },
    event: { outcome: { kind: 'saved', space: bio, sent: 1, addedCount: 0 } },
    state: 'adding_to_existing',
    says: [
      'Nothing new was added to "Bio": it already holds these links. You can paste other link(s) with me...',
    ],
    moves: [],
  },
  {
    name: 'a failed addition keeps its links for the next try',
    before: { ...onBio, state: 'saving' },
    event: { outcome: { kind: 'save_failed', space: bio, links: [one] } },
    state: 'adding_to_existing',
    says: [
      '😔 Sorry, something went wrong while adding links to the existing space. Please try again!',
    ],
    also: (after) => expect(after).toMatchObject({ pickedSpace: bio, unsavedLinks: [one] }),
  },
  {
    name: 'a creation opens the new space two seconds later',
    before: { state: 'saving', spaceName: 'Reading' },
    event: {
      outcome: { kind: 'created', name: 'Reading', sent: 1, id: 'n1', urls: [one.url] },
    },
    state: 'saving',
    says: [
      '🎉 Congratulations! Your space "Reading" has been created successfully with 1 links! Redirecting you to your new space...',
    ],
    moves: ['toast', 'discover', 'navigate'],
    also: (_, moves) =>
      expect(moves.at(-1)).toEqual({ kind: 'navigate', path: '/open-space/n1', afterMs: 2000 }),
  },
  {
    name: 'a failed creation keeps its links for the next try',
    before: { state: 'saving', spaceName: 'Reading' },
    event: { outcome: { kind: 'create_failed', name: 'Reading', links: [one] } },
    state: 'ready_to_save',
    says: ['😔 Sorry, something went wrong while creating your space. Please try again!'],
    also: (after) => expect(after.unsavedLinks).toEqual([one]),
  },

  // Merging.
  {
    name: 'fewer than two spaces cannot be merged',
    before: { state: 'chatting' },
    event: { outcome: { kind: 'merge_listed', spaces: [bio] } },
    state: 'chatting',
    says: [/^You need at least 2 spaces to merge them together\./],
  },
  {
    name: 'a click on the list after a free-text turn makes "confirm merge" a merge step again',
    before: { state: 'chatting', mergeSelection: [bio] },
    event: { outcome: { kind: 'toggled', space: chem } },
    state: 'selecting_spaces_to_merge',
    says: [
      'Added "Chem" to merge selection! You now have 2 spaces selected. Type "confirm merge" when ready, or select more spaces.',
    ],
  },
  {
    name: 'a click on the list while saving only changes the selection',
    before: { state: 'saving', mergeSelection: [bio] },
    event: { outcome: { kind: 'toggled', space: bio } },
    state: 'saving',
    says: ['Removed "Bio" from selection. Select at least 2 spaces to merge.'],
  },
  {
    name: 'a merge sends each link once, ignoring case',
    before: { state: 'confirming_merge', mergeSelection: [bio, chem] },
    event: { outcome: { kind: 'merge', name: 'Science' } },
    state: 'merging_spaces',
    says: ['🚀 Merging 2 spaces into "Science"...'],
    moves: ['create_merged'],
    also: (_, moves) =>
      expect(moves.at(-1)).toMatchObject({
        description: 'Merged from: Bio, Chem',
        resources: [
          { title: 'r1', url: 'https://held.example/bio' },
          { title: 'r2', url: 'https://held.example/chem' },
        ],
      }),
  },
  {
    name: 'a merged space opens three seconds later',
    before: { state: 'merging_spaces', mergeSelection: [bio, chem] },
    event: { outcome: { kind: 'merged', name: 'Science', unique: 2, count: 2, id: 'm1' } },
    state: 'greeting',
    says: [/^🎉 Success! Created "Science" with 2 unique resources from 2 spaces!/],
    moves: ['navigate'],
    also: (after, moves) => {
      expect(after.mergeSelection).toEqual([]);
      expect(moves.at(-2)).toEqual({ kind: 'navigate', path: '/open-space/m1', afterMs: 3000 });
    },
  },
  {
    name: 'a failed merge keeps the selection',
    before: { state: 'merging_spaces', mergeSelection: [bio, chem] },
    event: { outcome: { kind: 'merge_failed' } },
    state: 'selecting_spaces_to_merge',
    says: ['😔 Sorry, something went wrong while merging your spaces. Please try again!'],
    also: (after) => expect(after.mergeSelection).toEqual([bio, chem]),
  },

  // An answer to an earlier turn: a later input or click has made it stale.
  ...(
    [
      [
        'a classification',
        {
          kind: 'classified',
          input: { text: 'thanks a lot', command: undefined, arrivedIn: 'ready_to_create' },
        },
      ],
      ['a failed free-chat reply', { kind: 'chat_failed' }],
      [
        'a free-chat reply naming a playlist',
        { kind: 'chat_replied', playlist: 'https://www.youtube.com/playlist?list=PL1' },
      ],
      ['a search', { kind: 'no_match', query: 'Physics' }],
      ['a search that found spaces', { kind: 'found', query: 'Bio', candidates: [bio] }],
      [
        'a search with links that found spaces',
        { kind: 'found', query: 'Bio', candidates: [bio], links: ['https://new.example/x'] },
      ],
      ['the load of a picked space', { kind: 'picked', space: bio, loaded: bio }],
      [
        'a link check',
        { kind: 'checked', count: 1, accepted: [one], retried: [], rejected: [], autoSave: true },
      ],
      ['a broken link check', { kind: 'check_failed' }],
      ['a save asked for', { kind: 'save', links: [one] }],
      ['the list of spaces to merge', { kind: 'merge_listed', spaces: [bio, chem] }],
    ] satisfies [string, Outcome][]
  ).map(([what, outcome]): Row => ({
    name: `${what} of an earlier turn changes nothing`,
    // In the state that outcome expects, but one turn later.
    before: { state: expectedIn[outcome.kind][0], spaceName: 'Reading', turn: 3 },
    event: { outcome, turn: 2 },
    state: expectedIn[outcome.kind][0]!,
    says: [],
    moves: [],
    forPick: [],
    also: (after) => expect(after).toMatchObject({ spaceName: 'Reading', validatedLinks: [] }),
  })),

  // The outcome of a write in a later turn (after a reset): what was made,
  // or refused, is told; the conversation stays where it has gone.
  ...(
    [
      [
        'an addition',
        { kind: 'saved', space: bio, sent: 1, addedCount: 1 },
        ['🎉 Success! I\'ve added 1 new resource to "Bio"!'],
        ['toast', 'close', 'navigate'],
      ],
      [
        'a failed addition',
        { kind: 'save_failed', space: bio, links: [one] },
        [/something went wrong while adding links to the existing space/],
        [],
      ],
      [
        'a creation',
        { kind: 'created', name: 'Notes', sent: 1, id: 'n1', urls: [one.url] },
        [/Your space "Notes" has been created successfully with 1 links!/],
        ['toast', 'discover', 'navigate'],
      ],
      [
        'a failed creation',
        { kind: 'create_failed', name: 'Notes', links: [one] },
        [/something went wrong while creating your space/],
        [],
      ],
      [
        'a merge',
        { kind: 'merged', name: 'Science', unique: 2, count: 2, id: 'm1' },
        [/^🎉 Success! Created "Science" with 2 unique resources from 2 spaces!/],
        ['navigate'],
      ],
      [
        'a failed merge',
        { kind: 'merge_failed' },
        [/something went wrong while merging your spaces/],
        [],
      ],
    ] satisfies [string, Outcome, (string | RegExp)[], string[]][]
  ).flatMap(([what, outcome, says, moves]): Row[] =>
    (['waiting_links', 'saving'] as const).map((state) => ({
      name: `${what} of an earlier turn is told, the conversation staying in ${state}`,
      // A reset during the write, then a new space named (and perhaps a second save begun).
      before: { state, spaceName: 'Reading', validatedLinks: [two], turn: 3 },
      event: { outcome, turn: 2 },
      state,
      says,
      moves,
      also: (after) => expect(after).toMatchObject({ spaceName: 'Reading', validatedLinks: [two] }),
    })),
  ),

  // A click during a link check: the check is left, and its links are not lost without a word.
  {
    name: 'a pick while links are checked takes them for the picked space',
    before: {
      state: 'processing_links',
      spaceName: 'Reading',
      processing: true,
      checkingLinks: [one.url],
    },
    event: { outcome: { kind: 'picking', space: bio } },
    state: 'adding_to_existing',
    says: [],
    moves: ['load_space'],
    forPick: [one.url],
    also: (after) => expect(after).toMatchObject({ processing: false, checkingLinks: [] }),
  },
  {
    name: 'a merge row clicked while links are checked turns to the merge and says the links were left out',
    before: {
      state: 'processing_links',
      spaceName: 'Reading',
      processing: true,
      checkingLinks: [one.url],
    },
    event: { outcome: { kind: 'toggled', space: chem } },
    state: 'selecting_spaces_to_merge',
    says: [
      mergeLeavesLinksText,
      /^Added "Chem" to merge selection! You now have 1 spaces selected/,
    ],
    also: (after) => expect(after).toMatchObject({ processing: false, mergeSelection: [chem] }),
  },
  {
    name: 'a merge row clicked a second before the automatic save only changes the selection',
    before: { state: 'processing_links', spaceName: 'Reading', autoSaving: true },
    event: { outcome: { kind: 'toggled', space: chem } },
    state: 'processing_links',
    says: [/^Added "Chem" to merge selection!/],
  },
  {
    name: 'a creation answered without an id starts over rather than wait for its space',
    before: { state: 'saving', spaceName: 'Reading', validatedLinks: [one] },
    event: { outcome: { kind: 'created', name: 'Reading', sent: 1, id: undefined, urls: [] } },
    state: 'greeting',
    says: [/Your space "Reading" has been created successfully/],
    moves: [],
    waiting: [],
  },

  // An outcome the state does not expect: the conversation has gone on without it.
  {
    name: 'a check that ends while saving changes nothing',
    before: { state: 'saving', spaceName: 'Reading' },
    event: {
      outcome: {
        kind: 'checked',
        count: 1,
        accepted: [two],
        retried: [],
        rejected: [],
        autoSave: true,
      },
    },
    state: 'saving',
    says: [],
    moves: [],
    waiting: [],
  },
  {
    name: 'a picked space loaded after the links step went on changes nothing',
    before: { ...onBio },
    event: { outcome: { kind: 'picked', space: chem, loaded: chem } },
    state: 'waiting_links',
    says: [],
    also: (after) => expect(after.pickedSpace).toBe(bio),
  },
  {
    name: 'a search that answers once the conversation waits for links changes nothing',
    before: { state: 'waiting_links', spaceName: 'Bar' },
    event: { outcome: { kind: 'no_match', query: 'Physics' } },
    state: 'waiting_links',
    says: [],
    also: (after) => expect(after.spaceName).toBe('Bar'),
  },
  {
    name: 'a creation answered after another space was picked is told, the pick kept',
    before: { state: 'adding_to_existing', pickedSpace: chem },
    event: { outcome: { kind: 'created', name: 'Reading', sent: 1, id: 'n1', urls: [] } },
    state: 'adding_to_existing',
    says: [/Your space "Reading" has been created successfully/],
    moves: ['toast', 'discover', 'navigate'],
    also: (after) => expect(after.pickedSpace).toBe(chem),
  },
  {
    name: 'no input is read while saving',
    before: { state: 'saving', spaceName: 'Reading' },
    event: {
      outcome: {
        kind: 'classified',
        input: { text: 'hello', command: undefined, arrivedIn: 'ready_to_create' },
      },
    },
    state: 'saving',
    says: [],
    moves: [],
  },
  {
    name: 'an input of the current turn is read once its command is known',
    before: { state: 'ready_to_create', spaceName: 'Reading', turn: 3 },
    event: {
      outcome: {
        kind: 'classified',
        input: { text: 'hello', command: undefined, arrivedIn: 'ready_to_create' },
      },
      turn: 3,
    },
    state: 'ready_to_create',
    says: [],
    moves: ['plan_input'],
  },

  // The late answer to "thanks a lot" after "/new Bar".
  {
    name: 'the classification of "thanks a lot" after "/new Bar" leaves the links going to "Bar"',
    before: { state: 'waiting_links', spaceName: 'Bar', turn: 5 },
    event: {
      outcome: {
        kind: 'classified',
        input: { text: 'thanks a lot', command: undefined, arrivedIn: 'ready_to_create' },
      },
      turn: 4,
    },
    state: 'waiting_links',
    says: [],
    moves: [],
  },
  // Two suggestions clicked one after the other: the first one's load answers last.
  {
    name: 'Bio loaded after Chem was picked leaves the links going to Chem',
    before: {
      state: 'adding_to_existing',
      pickedSpace: chem,
      validatedLinks: toValidatedLinks(chem),
      turn: 2,
    },
    event: { outcome: { kind: 'picked', space: bio, loaded: bio }, turn: 1 },
    state: 'adding_to_existing',
    says: [],
    also: (after) => expect(nextSave(after).to).toBe('space Chem'),
  },
  // Links shown valid in a summary wait for their target.
  {
    name: 'the automatic save sends the links a summary showed valid with the new batch',
    before: { state: 'processing_links', spaceName: 'Kept', validatedLinks: [one] },
    event: {
      outcome: {
        kind: 'checked',
        count: 1,
        accepted: [two],
        retried: [],
        rejected: [],
        autoSave: true,
      },
    },
    state: 'processing_links',
    says: [],
    moves: ['save_later'],
    also: (_, moves) =>
      expect(moves.find((m) => m.kind === 'save_later')).toMatchObject({ links: [one, two] }),
  },
  {
    name: 'the automatic save on a picked space sends the links shown valid for it, not its own',
    before: {
      ...onBio,
      state: 'processing_links',
      validatedLinks: [...onBio.validatedLinks!, one],
    },
    event: {
      outcome: {
        kind: 'checked',
        count: 1,
        accepted: [two],
        retried: [],
        rejected: [],
        autoSave: true,
      },
    },
    state: 'processing_links',
    says: [],
    moves: ['save_later'],
    also: (_, moves) =>
      expect(moves.find((m) => m.kind === 'save_later')).toMatchObject({ links: [one, two] }),
  },

  // The panel's commands, in every state; the links of the message go with the command's target.
  ...(
    [
      ['on an opened space', { ...onBio }],
      ['after a summary on an opened space', { ...onBio, state: 'ready_to_create' }],
      ['after a failed addition', { ...onBio, state: 'adding_to_existing', unsavedLinks: [one] }],
      ['while a name is asked for', { state: 'waiting_title' }],
      ['while a merge is being named', { state: 'confirming_merge', mergeSelection: [bio, chem] }],
    ] satisfies [string, Partial<ConversationSnapshot>][]
  ).flatMap(([where, before]): Row[] => [
    {
      name: `"/new Fresh" ${where} makes "Fresh"`,
      before,
      event: { input: '/new Fresh', command: 'create new space' },
      state: 'waiting_links',
      says: [/^Got it! I'll create "Fresh"\./],
      moves: [],
      waiting: [],
    },
    {
      name: `"/new Bar" with a link ${where} makes "Bar" and checks the link for it`,
      before,
      event: { input: '/new Bar https://new.example/x', command: 'create new space' },
      state: 'processing_links',
      says: [/^Got it! I'll create "Bar"\./],
      moves: ['process_links'],
      also: (after, moves) => {
        expect(moves.at(-1)).toEqual({ kind: 'process_links', links: ['https://new.example/x'] });
        expect(nextSave(after).to).toBe('new Bar');
      },
    },
  ]),
  {
    name: '"/search" on an opened space searches, and the link goes with the name',
    before: { ...onBio },
    event: { input: '/search Physics https://new.example/x', command: 'search space' },
    state: 'waiting_title',
    says: ['Got it! I\'ll search for "Physics".'],
    moves: ['suggest'],
    also: (_, moves) =>
      expect(moves.at(-1)).toEqual({
        kind: 'suggest',
        query: 'Physics',
        wait: false,
        links: ['https://new.example/x'],
      }),
  },
  {
    name: 'a search that finds nothing checks the links given with the name for the new space',
    before: { state: 'waiting_title' },
    event: { outcome: { kind: 'no_match', query: 'Physics', links: ['https://new.example/x'] } },
    state: 'processing_links',
    says: [/^Perfect! "Physics" is a great name/],
    moves: ['process_links'],
  },
  // The links of a search that offers spaces wait for the space picked.
  ...(
    [
      ['"/search Chem"', '/search Chem https://new.example/x', 'search space'],
      ['"/rename Chem"', '/rename Chem https://new.example/x', 'rename space'],
    ] satisfies [string, string, AssistantCommand][]
  ).map(([what, input, command]): Row => ({
    name: `${what} with a link on an opened space hands the link to the search`,
    before: { ...onBio, state: 'ready_to_create' },
    event: { input, command },
    state: 'waiting_title',
    says: [/Chem/, ...(command === 'rename space' ? [/Chem/] : [])],
    moves: ['suggest'],
    also: (_, moves) =>
      expect(moves.at(-1)).toEqual({
        kind: 'suggest',
        query: 'Chem',
        wait: false,
        links: ['https://new.example/x'],
      }),
  })),
  // A command that asks for the name first keeps the links for the target named next.
  ...(
    [
      ['/search', 'search space', 'Please provide a space name to search for.'],
      ['/new', 'create new space', 'Great! What would you like to search or name your new space?'],
      ['/rename', 'rename space', /^I understand you want to change the space name\./],
    ] satisfies [string, AssistantCommand, string | RegExp][]
  ).map(([word, command, asks]): Row => ({
    name: `a bare "${word}" with a link after a summary asks for the name and keeps the link for it`,
    before: {
      state: 'ready_to_create',
      validatedLinks: [one],
      pickLinks: ['https://new.example/a'],
    },
    event: { input: `${word} https://new.example/x`, command },
    state: 'waiting_title',
    says: command === 'rename space' ? [asks, /^Sure!/] : [asks],
    moves: [],
    forPick: ['https://new.example/a', 'https://new.example/x'],
  })),
  {
    name: 'a search with links that finds spaces keeps them for the pick, and the target as it was',
    before: { ...onBio, state: 'waiting_title', pickLinks: ['https://new.example/a'] },
    event: {
      outcome: {
        kind: 'found',
        query: 'Chem',
        candidates: [chem],
        links: ['https://new.example/x', 'https://new.example/a'],
      },
    },
    state: 'showing_suggestions',
    says: [
      'I found 1 existing spaces that might be similar to "Chem".',
      "I'll keep your 2 links for the space you pick.",
    ],
    moves: [],
    waiting: onBio.validatedLinks!.map((l) => l.url),
    forPick: ['https://new.example/a', 'https://new.example/x'],
    also: (after) => expect(after.pickedSpace).toBe(bio),
  },
  {
    name: 'a link pasted under suggestions waits with the search’s links for the pick, not in free chat',
    before: { state: 'showing_suggestions', pickLinks: ['https://new.example/a'] },
    event: { input: 'https://new.example/x', command: undefined },
    state: 'showing_suggestions',
    says: ["I'll keep your 2 links for the space you pick."],
    moves: [],
    forPick: ['https://new.example/a', 'https://new.example/x'],
  },
  {
    name: 'a sentence around a link under suggestions is free chat’s, which may offer the link',
    before: { state: 'showing_suggestions', pickLinks: ['https://new.example/a'] },
    event: { input: 'Could you look at https://new.example/x for me', command: undefined },
    state: 'chatting',
    says: [],
    moves: ['free_chat'],
    forPick: ['https://new.example/a'],
  },
  {
    name: 'a click on a suggestion keeps the links of the search until the space is loaded',
    before: { state: 'showing_suggestions', pickLinks: ['https://new.example/x'] },
    event: { outcome: { kind: 'picking', space: chem } },
    state: 'adding_to_existing',
    says: [],
    moves: ['load_space'],
    forPick: ['https://new.example/x'],
  },
  {
    name: 'a picked space, loaded, checks the links of the search for it',
    before: {
      state: 'adding_to_existing',
      pickedSpace: chem,
      validatedLinks: toValidatedLinks(chem),
      pickLinks: ['https://new.example/x'],
    },
    event: { outcome: { kind: 'picked', space: chem, loaded: chem } },
    state: 'processing_links',
    says: ['Great choice! Space "Chem" is selected. Now, you can paste content link(s) with me...'],
    moves: ['process_links'],
    forPick: [],
    also: (after, moves) => {
      expect(moves.at(-1)).toEqual({ kind: 'process_links', links: ['https://new.example/x'] });
      expect(nextSave(after).to).toBe('space Chem');
    },
  },
  {
    name: '"Or create new space" under suggestions checks the links of the search for it',
    before: {
      ...onBio,
      state: 'showing_suggestions',
      spaceName: 'Chem',
      pickLinks: ['https://new.example/x'],
    },
    event: { input: 'create new space', command: 'create new space' },
    state: 'processing_links',
    says: [/^Got it! I'll create "Chem"\./],
    moves: ['process_links'],
    waiting: [],
    forPick: [],
    also: (_, moves) =>
      expect(moves.at(-1)).toEqual({ kind: 'process_links', links: ['https://new.example/x'] }),
  },
  {
    name: 'a second search that finds nothing takes the links of both searches for the new space',
    before: { state: 'waiting_title', pickLinks: ['https://new.example/a'] },
    event: { outcome: { kind: 'no_match', query: 'Physics', links: ['https://new.example/x'] } },
    state: 'processing_links',
    says: [/^Perfect! "Physics" is a great name/],
    moves: ['process_links'],
    forPick: [],
    also: (_, moves) =>
      expect(moves.at(-1)).toEqual({
        kind: 'process_links',
        links: ['https://new.example/a', 'https://new.example/x'],
      }),
  },
  ...(
    [
      ['a merge', { kind: 'merge_listed', spaces: [bio, chem] }, 'selecting_spaces_to_merge'],
      ['a click on a merge list', { kind: 'toggled', space: bio }, 'selecting_spaces_to_merge'],
      ['a save to the target as it stands', { kind: 'save', links: [one] }, 'saving'],
    ] satisfies [string, Outcome, ConversationSnapshot['state']][]
  ).map(([what, outcome, state]): Row => ({
    name: `${what} instead of a pick tells the links waiting for it dropped`,
    before: {
      state: 'showing_suggestions',
      spaceName: 'Chem',
      pickLinks: ['https://new.example/x'],
    },
    event: { outcome },
    state,
    says: ['The 1 link you gave was not saved: no space was picked for it.', /./],
    forPick: [],
  })),
  {
    name: '"/merge" on an opened space lists the spaces to merge',
    before: { ...onBio },
    event: { input: '/merge', command: 'merge spaces' },
    state: 'waiting_links',
    says: [],
    moves: ['start_merge'],
  },
  {
    name: 'a link after a summary goes with the links summed up, not to free chat',
    before: { state: 'ready_to_create', spaceName: 'Kept', validatedLinks: [one] },
    event: { input: 'https://new.example/two', command: undefined },
    state: 'processing_links',
    says: [],
    moves: ['process_links'],
  },
  // "confirm merge" after a free-text turn between the picks and the button.
  {
    name: '"confirm merge" after a free-text turn with two spaces picked reaches the merge step',
    before: { state: 'chatting', mergeSelection: [bio, chem] },
    event: { input: 'confirm merge', command: 'confirm merge' },
    state: 'chatting',
    says: [],
    moves: ['merge_confirmation'],
  },
  {
    name: '"confirm merge" with no merge under way is no merge step',
    before: { state: 'chatting' },
    event: { input: 'confirm merge', command: 'confirm merge' },
    state: 'chatting',
    says: [],
    moves: [],
  },
];

describe('the results table', () => {
  it.each(rows.map((row) => [row.name, row] as const))('%s', (_, row) => {
    const { after, says, others, moves } = play(row);
    expect(after.state).toBe(row.state);
    expect(says).toHaveLength(row.says.length);
    row.says.forEach((text, i) =>
      typeof text === 'string' ? expect(says[i]).toBe(text) : expect(says[i]).toMatch(text),
    );
    if (row.moves) expect(others.map((move) => move.kind)).toEqual(row.moves);
    if (row.waiting) expect(after.validatedLinks.map((l) => l.url)).toEqual(row.waiting);
    if (row.forPick) expect(after.pickLinks ?? []).toEqual(row.forPick);
    row.also?.(after, moves);
  });

  // The one rule, over every row whose answer names where the links go.
  // (A success that opens the space ends the conversation: no save follows.)
  it.each(
    rows
      .filter((row) => play(row).says.some((text) => namedTarget(text) !== undefined))
      .filter((row) => !play(row).others.some((move) => move.kind === 'navigate'))
      .map((row) => [row.name, row] as const),
  )('the next save goes where the message said: %s', (_, row) => {
    const { after, says } = play(row);
    const named = says.map(namedTarget).filter(Boolean).at(-1);
    expect(nextSave({ ...after, autoSaving: false }).to).toBe(named);
  });

  it('the opening on a space sends the next save there, without the links it holds', () => {
    const opening = openingAction(bio, { isAddPlaylistMode: false, isCreateSpaceMode: true });
    const after = conversationReducer(initialConversation, opening);
    expect(after.messages.map((m) => namedTarget(m.content))).toEqual(['space Bio']);
    expect(nextSave(after, [...toValidatedLinks(bio), one])).toEqual({
      to: 'space Bio',
      urls: [one.url],
    });
  });
});
