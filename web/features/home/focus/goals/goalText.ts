/**
 * A goal's sentence is limited in characters (code points), as the back end
 * counts it: an emoji outside the Basic Multilingual Plane is one character,
 * though it takes two UTF-16 units of a JavaScript string.
 */
export const goalTextMaxLength = 250;

/** The number of characters (code points) of a text. */
export function characterCount(text: string): number {
  let count = 0;
  for (let unit = 0; unit < text.length; unit++) {
    count++;
    if (isHighSurrogate(text.charCodeAt(unit)) && isLowSurrogate(text.charCodeAt(unit + 1))) unit++;
  }
  return count;
}

/** The first `max` characters of a text; a surrogate pair is kept whole or left out whole. */
export function firstCharacters(text: string, max: number): string {
  let count = 0;
  let unit = 0;
  while (unit < text.length && count < max) {
    const pair =
      isHighSurrogate(text.charCodeAt(unit)) && isLowSurrogate(text.charCodeAt(unit + 1));
    unit += pair ? 2 : 1;
    count++;
  }
  return text.slice(0, unit);
}

export interface ClippedEdit {
  value: string;
  /** Where the caret goes: right after what was kept of the insertion. */
  caret: number;
}

/**
 * An edit of `before` that gave `after`, its insertion (typed, pasted or
 * dropped, wherever the caret was) cut so that the whole holds at most `max`
 * characters. `caret` is the caret in `after`, at the end of the insertion.
 * The text around the insertion is kept as it was.
 */
export function clipEdit(before: string, after: string, caret: number, max: number): ClippedEdit {
  if (characterCount(after) <= max) return { value: after, caret };
  // What follows the caret is untouched by the edit: the common end, at most
  // up to the caret.
  let tail = 0;
  const longestTail = Math.min(before.length, after.length - caret);
  while (
    tail < longestTail &&
    before.charCodeAt(before.length - 1 - tail) === after.charCodeAt(after.length - 1 - tail)
  )
    tail++;
  let head = 0;
  const longestHead = Math.min(before.length - tail, after.length - tail);
  while (head < longestHead && before.charCodeAt(head) === after.charCodeAt(head)) head++;
  // Never split a surrogate pair between the kept text and the insertion.
  if (head > 0 && isHighSurrogate(after.charCodeAt(head - 1))) head--;
  if (tail > 0 && isLowSurrogate(after.charCodeAt(after.length - tail))) tail--;

  const kept = before.slice(0, head);
  const rest = before.slice(before.length - tail);
  const room = Math.max(0, max - characterCount(kept) - characterCount(rest));
  const inserted = firstCharacters(after.slice(head, after.length - tail), room);
  return { value: kept + inserted + rest, caret: head + inserted.length };
}

function isHighSurrogate(unit: number) {
  return unit >= 0xd800 && unit <= 0xdbff;
}

function isLowSurrogate(unit: number) {
  return unit >= 0xdc00 && unit <= 0xdfff;
}
