const withHours = /^\s*\(?(\d+):(\d{2}):(\d{2})\)?/;
const minutesOnly = /^\s*\(?(\d+):(\d{2})\)?/;

/**
 * The bracketed label of the time at the start of a text, read like
 * `parseTimestamp` reads it: "(01:02:03)" or "(01:05)", the first field padded
 * to two digits and the others as written; "" when the text starts with no
 * time. A zero time still has its label.
 */
export function formatTimestampLabel(text: unknown): string {
  if (typeof text !== 'string') return '';
  const long = withHours.exec(text);
  if (long) return `(${long[1]!.padStart(2, '0')}:${long[2]}:${long[3]})`;
  const short = minutesOnly.exec(text);
  return short ? `(${short[1]!.padStart(2, '0')}:${short[2]})` : '';
}
