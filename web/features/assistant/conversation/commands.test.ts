import { describe, expect, it, vi } from 'vitest';
import {
  extractNewSpaceName,
  extractSearchTerm,
  extractSpaceName,
  matchCommand,
  type IntentClassifier,
} from './commands';

const silent: IntentClassifier = () => Promise.resolve(undefined);

describe('matchCommand by phrase', () => {
  it.each([
    ['Create new space Reading list', 'create new space'],
    ['a NEW SPACE please', 'create new space'],
    ['/new', 'create new space'],
    ['research papers', 'search space'],
    ['/search biology', 'search space'],
    ['confirm merge', 'confirm merge'],
    ['cancel merge', 'cancel merge'],
    ['merge spaces', 'merge spaces'],
    ['combine spaces', 'merge spaces'],
    ['/merge', 'merge spaces'],
    ['please change to Chem', 'rename space'],
    ['rename to Chem', 'rename space'],
    ['change name', 'rename space'],
    ['help', 'help'],
    ['exit', 'exit'],
    ['cancel', 'cancel'],
    // The table's order decides, not the longest phrase.
    ['search and create new', 'create new space'],
    ['merge and search', 'search space'],
    ['help me merge', 'merge spaces'],
  ])('%j is %j without asking the classifier', async (text, command) => {
    const classify = vi.fn(silent);
    expect(await matchCommand(text, classify)).toBe(command);
    expect(classify).not.toHaveBeenCalled();
  });
});

describe('matchCommand around links', () => {
  it.each([
    ['https://new.example/two', undefined],
    ['https://www.youtube.com/results?search_query=cells', undefined],
    ['https://help.example/merge-guide\nhelp.example/exit', undefined],
    ['merge spaces https://new.example/two', 'merge spaces'],
  ])('%j is %j: a phrase inside a link names no command', async (text, command) => {
    expect(await matchCommand(text, silent)).toBe(command);
  });
});

describe('matchCommand by classifier', () => {
  it.each([
    {
      name: 'a command word',
      text: 'Put them together',
      answer: 'merge spaces',
      command: 'merge spaces',
    },
    { name: 'a word it does not know', text: 'done', answer: 'weather', command: undefined },
    {
      name: 'no answer, a save word',
      text: ' Done ',
      answer: undefined,
      command: 'create new space',
    },
    { name: 'an empty answer, a save word', text: 'save', answer: '', command: 'create new space' },
    { name: 'no answer, another word', text: 'hello', answer: undefined, command: undefined },
    {
      name: 'a command word beyond the table',
      text: 'drop it',
      answer: 'delete space',
      command: 'delete space',
    },
  ])('$name', async ({ text, answer, command }) => {
    const classify = vi.fn<IntentClassifier>(() => Promise.resolve(answer));
    expect(await matchCommand(text, classify)).toBe(command);
    expect(classify).toHaveBeenCalledWith(text.trim());
  });

  it('falls back on its own rules when the classifier fails', async () => {
    const failing: IntentClassifier = () => Promise.reject(new Error('offline'));
    expect(await matchCommand('create', failing)).toBe('create new space');
    expect(await matchCommand('Hi there', failing)).toBeUndefined();
  });

  it('hands the classifier the text in its own letter case', async () => {
    const classify = vi.fn(silent);
    await matchCommand('  Put Them Together ', classify);
    expect(classify).toHaveBeenCalledWith('Put Them Together');
  });
});

describe('name extraction', () => {
  it.each([
    ['Create new space Reading list', 'Reading list'],
    ['/new Biology', 'Biology'],
    ['create space "My Notes"', 'My Notes'],
    ["new space 'Cooking' now", 'Cooking'],
    ['/new', undefined],
    ['new space   ', undefined],
    ['newspace Biology', undefined],
    ['create new Biology', undefined],
  ])('extractSpaceName(%j) is %j', (text, name) => {
    expect(extractSpaceName(text)).toBe(name);
  });

  it.each([
    ['search for a course', 'a course'],
    ['research papers', 'papers'],
    ['search space Biology', 'Biology'],
    ['/search "Deep learning"', 'Deep learning'],
    ['Search For Rust', 'Rust'],
    ['search', undefined],
    ['search ""', undefined],
  ])('extractSearchTerm(%j) is %j', (text, term) => {
    expect(extractSearchTerm(text)).toBe(term);
  });

  it.each([
    ["I'd like to change to Chemistry", 'Chemistry'],
    ['rename to "Chem 101"', 'Chem 101'],
    ['/rename Physics', 'Physics'],
    ['it should be called Notes', 'Notes'],
    ['actually call it Recipes', 'Recipes'],
    ['name it: Travel', ': Travel'],
    ['different name: Garden', 'Garden'],
    ['new name - Garden', 'Garden'],
    ['change it please', 'it please'],
    ['rename "Trips"', 'Trips'],
    ['Change Name', 'Name'],
    ["'Garden' new name", 'Garden'],
    ['call it', undefined],
    ['/rename', undefined],
    ['a different name', 'a'],
    ['I want a new title', undefined],
    ['hello', undefined],
  ])('extractNewSpaceName(%j) is %j', (text, name) => {
    expect(extractNewSpaceName(text)).toBe(name);
  });
});
