import { describe, expect, it } from 'vitest';
import { characterCount, clipEdit, firstCharacters } from './goalText';

const smile = '😀'; // two UTF-16 units, one character
const smiles = (n: number) => smile.repeat(n);

describe('goal text in characters', () => {
  it.each<[string, string, number]>([
    ['plain letters', 'jazz', 4],
    ['emoji outside the basic plane', smiles(250), 250],
    ['accented letters of the basic plane', 'café', 4],
    ['a lone surrogate', '\ud83d', 1],
    ['mixed', `a${smile}b`, 3],
  ])('counts %s', (_, text, count) => {
    expect(characterCount(text)).toBe(count);
  });

  it.each<[string, string, number, string]>([
    ['letters', 'abcdef', 3, 'abc'],
    ['emoji by character', smiles(5), 3, smiles(3)],
    ['up to an emoji without splitting it', `ab${smile}c`, 3, `ab${smile}`],
    ['nothing', smiles(2), 0, ''],
    ['a text shorter than the limit whole', `a${smile}`, 10, `a${smile}`],
  ])('keeps the first characters of %s', (_, text, max, kept) => {
    expect(firstCharacters(text, max)).toBe(kept);
  });
});

describe('an edit past the limit', () => {
  // before, after, caret in after, limit, value, caret
  it.each<[string, string, string, number, number, string, number]>([
    ['an edit within the limit as it is', 'ab', 'abc', 3, 3, 'abc', 3],
    ['a character typed at the limit', 'abc', 'abcd', 4, 3, 'abc', 3],
    ['an emoji typed at the limit', smiles(3), smiles(4), 8, 3, smiles(3), 6],
    ['an emoji typed one short of the limit', smiles(2), smiles(3), 6, 3, smiles(3), 6],
    ['a paste cut to what fits', 'ab', `ab${smiles(5)}`, 12, 4, `ab${smiles(2)}`, 6],
    ['a paste in the middle, keeping the end', 'ab', `a${smiles(5)}b`, 11, 4, `a${smiles(2)}b`, 5],
    ['a paste over a selection', 'abcd', `a${smiles(5)}d`, 11, 4, `a${smiles(2)}d`, 5],
    [
      'an emoji that does not fit, after an emoji',
      `${smile}a`,
      `${smile}${smile}a`,
      4,
      2,
      `${smile}a`,
      2,
    ],
    ['a paste over an emoji sharing its first half', `a${smile}`, 'a😃b', 4, 2, 'a😃', 3],
    ['a repeated emoji typed before its twin', smiles(2), smiles(3), 2, 2, smiles(2), 0],
  ])('keeps %s', (_, before, after, caret, max, value, kept) => {
    const clipped = clipEdit(before, after, caret, max);
    expect(clipped).toEqual({ value, caret: kept });
    expect(characterCount(clipped.value)).toBeLessThanOrEqual(max);
    // No surrogate pair is ever split.
    expect(clipped.value).not.toMatch(
      /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/,
    );
  });
});
