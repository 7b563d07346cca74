/** Longest base kept for an exported file's name, in characters. */
const maxBaseLength = 120;

/**
 * Control characters (NUL among them) and the bidirectional controls, which
 * show a name in another order than its characters have (after U+202E the
 * rest of the name reads backwards, so "gpj.exe" shows as "exe.jpg").
 */
const droppedCharacters = /[\p{Cc}\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/gu;

/**
 * A file name made safe for every desktop file system: no path separators,
 * no characters that Windows refuses (`<>:"/\|?*`), no control or
 * bidirectional control characters, no leading dots (hidden files) and no
 * trailing dots or blanks; runs of blanks become one. An empty result gives
 * "export".
 */
export function safeFileName(name: string): string {
  const cleaned = name
    .replace(/\s+/g, ' ')
    .replace(droppedCharacters, '')
    .replace(/[<>:"/\\|?*]/g, '-')
    .replace(/\s+/g, ' ')
    .replace(/^[\s.]+/, '')
    .replace(/[\s.]+$/, '');
  return cleaned === '' ? 'export' : cleaned;
}

/** The base of every exported file's name: the resource's title made safe, else "export". */
export function exportFileBase(title: string | null | undefined): string {
  const base = safeFileName(title ?? '');
  return Array.from(base).slice(0, maxBaseLength).join('').trimEnd() || 'export';
}

/** The highlights document's name: the base, "-", the time in ISO 8601 UTC, ".pdf", made safe. */
export function highlightsFileName(base: string, now: Date): string {
  return safeFileName(`${base}-${now.toISOString()}.pdf`);
}
