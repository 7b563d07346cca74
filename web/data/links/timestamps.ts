/**
 * The time in seconds at the start of a text: "h:mm:ss" or, failing that,
 * "m:ss", after optional white space and an optional "(". Whatever follows
 * is ignored; minutes and seconds are not range-checked. No match, a blank
 * or non-text value, or a time of 0 give null; a zero "h:mm:ss" does not
 * fall back to the shorter form.
 */
export function parseTimestamp(text: unknown): number | null {
  if (typeof text !== 'string' || text.trim() === '') return null;
  const long = /^\s*\(?(\d+):(\d{2}):(\d{2})\)?/.exec(text);
  if (long) {
    const seconds = 3600 * Number(long[1]) + 60 * Number(long[2]) + Number(long[3]);
    return seconds > 0 ? seconds : null;
  }
  const short = /^\s*\(?(\d+):(\d{2})\)?/.exec(text);
  if (!short) return null;
  const seconds = 60 * Number(short[1]) + Number(short[2]);
  return seconds > 0 ? seconds : null;
}
