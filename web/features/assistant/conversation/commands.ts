import type { AppDispatch } from '../../../app/store';
import { getIntent } from '../../../data/chat/chatThunks';
import { AssistantCommand, assistantCommandWords } from './conversationTypes';
import { textOutsideLinks } from './links';

/** The assistant's persona; the intent classifier is told who asks. */
export const assistantAgent = 'Quibbo';

/** Asks the back end which command word a (trimmed) sentence means. */
export type IntentClassifier = (text: string) => Promise<string | undefined>;

/** The classifier that goes through the chat thunk. */
export function intentClassifier(dispatch: AppDispatch): IntentClassifier {
  return (text) => dispatch(getIntent({ agent: assistantAgent, message: text })).unwrap();
}

/** Phrases that name a command, in the order they are tried; the first one contained wins. */
const commandPhrases: readonly (readonly [string, AssistantCommand])[] = [
  ['create new', AssistantCommand.CREATE_NEW_SPACE],
  ['new space', AssistantCommand.CREATE_NEW_SPACE],
  ['create space', AssistantCommand.CREATE_NEW_SPACE],
  ['/new', AssistantCommand.CREATE_NEW_SPACE],
  ['search space', AssistantCommand.SEARCH_SPACE],
  ['search', AssistantCommand.SEARCH_SPACE],
  ['/search', AssistantCommand.SEARCH_SPACE],
  ['confirm merge', AssistantCommand.CONFIRM_MERGE],
  ['cancel merge', AssistantCommand.CANCEL_MERGE],
  ['merge spaces', AssistantCommand.MERGE_SPACES],
  ['combine spaces', AssistantCommand.MERGE_SPACES],
  ['merge', AssistantCommand.MERGE_SPACES],
  ['/merge', AssistantCommand.MERGE_SPACES],
  ['change to', AssistantCommand.RENAME_SPACE],
  ['rename to', AssistantCommand.RENAME_SPACE],
  ['change name', AssistantCommand.RENAME_SPACE],
  ['help', AssistantCommand.HELP],
  ['exit', AssistantCommand.EXIT],
  ['cancel', AssistantCommand.CANCEL],
];

/**
 * The commands the panel offers. A message that begins with one of them is
 * that command in every state of the conversation, without asking the
 * classifier (reset is read before anything else).
 */
const panelCommands: readonly (readonly [string, AssistantCommand])[] = [
  ['/new', AssistantCommand.CREATE_NEW_SPACE],
  ['/search', AssistantCommand.SEARCH_SPACE],
  ['/merge', AssistantCommand.MERGE_SPACES],
  ['/rename', AssistantCommand.RENAME_SPACE],
];

/** The panel's command a message begins with (the word alone or followed by white space). */
export function panelCommand(text: string): AssistantCommand | undefined {
  const lower = text.trim().toLowerCase();
  return panelCommands.find(
    ([word]) => lower === word || (lower.startsWith(word) && /\s/.test(lower.charAt(word.length))),
  )?.[1];
}

/** Words that, typed alone, save what has been gathered when nobody else knows the sentence. */
const saveWords = ['done', 'save', 'create'];

/**
 * The command of an input: by the phrase table (read in the words around
 * its links: "https://new.example" or ".../search?q=" names no command), else by the classifier
 * (whose failure counts as no answer), else by the save words.
 */
export async function matchCommand(
  text: string,
  classify: IntentClassifier,
): Promise<AssistantCommand | undefined> {
  const lower = text.toLowerCase().trim();
  const byPanel = panelCommand(text);
  if (byPanel) return byPanel;
  const spoken = textOutsideLinks(text).toLowerCase();
  const byPhrase = commandPhrases.find(([phrase]) => spoken.includes(phrase));
  if (byPhrase) return byPhrase[1];

  let intent: string | undefined;
  try {
    intent = await classify(text.trim());
  } catch {
    intent = undefined;
  }
  if (typeof intent === 'string' && intent !== '')
    return assistantCommandWords.find((word) => word === intent);

  return saveWords.includes(lower) ? AssistantCommand.CREATE_NEW_SPACE : undefined;
}

// ---------------------------------------------------------------------------
// Names in a sentence. A name is the longest run after a lead-in phrase that
// holds no single or double quote, trimmed; an empty one does not count.
// ---------------------------------------------------------------------------

function escaped(phrase: string): string {
  return phrase.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
}

interface NamePattern {
  phrases: readonly string[];
  /** What stands between the phrase and the name (a regular-expression source). */
  gap: string;
}

/**
 * The first name that one of the phrases leads in: place by place through
 * the text, and at each place the phrases in their order.
 */
function nameAfter(text: string, { phrases, gap }: NamePattern): string | undefined {
  const patterns = phrases.map((phrase) => new RegExp(`${escaped(phrase)}${gap}([^"']*)`, 'iy'));
  for (let place = 0; place < text.length; place += 1) {
    for (const pattern of patterns) {
      pattern.lastIndex = place;
      const name = pattern.exec(text)?.[1]?.trim();
      if (name) return name;
    }
  }
  return undefined;
}

const blankThenQuote = `\\s+["']?`;
const maybeBlankThenQuote = `\\s*["']?`;

/** The name in "create new space …" and its kin. */
export function extractSpaceName(text: string): string | undefined {
  return nameAfter(text, {
    phrases: ['/new', 'create space', 'create new space', 'new space'],
    gap: blankThenQuote,
  });
}

/** The term in "search for …" and its kin. */
export function extractSearchTerm(text: string): string | undefined {
  return nameAfter(text, {
    phrases: ['/search', 'search for', 'search for a', 'search space', 'search'],
    gap: blankThenQuote,
  });
}

const renamePatterns: readonly NamePattern[] = [
  {
    phrases: [
      '/rename',
      'want to change to',
      'like to change to',
      'change to',
      'rename to',
      'change name to',
      'change the name to',
      'prefer to call it',
      'should be called',
    ],
    gap: maybeBlankThenQuote,
  },
  {
    phrases: [
      'actually call it',
      'instead call it',
      'call it',
      'name it',
      'title should be',
      'better name would be',
    ],
    gap: maybeBlankThenQuote,
  },
  {
    phrases: ['different name', 'new name', 'different title'],
    gap: `\\s*[:-]?\\s*["']?`,
  },
  { phrases: ['change', 'rename'], gap: blankThenQuote },
];

/** Sentences about renaming whose name is what is left once the renaming words are gone. */
const renameHints = [
  'change to',
  'rename to',
  'change name to',
  'change the name to',
  'change name',
  'different name',
  'rename',
  'new name',
  'change title',
  'different title',
  'call it',
  'name it',
  'title should be',
  'actually call it',
  'instead call it',
  'want to change to',
  'like to change to',
  'prefer to call it',
  'should be called',
  'better name would be',
  'create new space',
];

const renameWords =
  /\b(?:change|name|to|rename|call|it|title|should|be|actually|instead|different|new)\b/gi;

/** The new name in a sentence that asks to rename the space. */
export function extractNewSpaceName(text: string): string | undefined {
  for (const pattern of renamePatterns) {
    const name = nameAfter(text, pattern);
    if (name) return name;
  }
  const lower = text.toLowerCase();
  if (!renameHints.some((hint) => lower.includes(hint))) return undefined;
  const rest = text
    .replace(/^\s*\/rename\b/i, '')
    .replace(renameWords, '')
    .replace(/["']/g, '')
    .trim();
  return rest === '' ? undefined : rest;
}
