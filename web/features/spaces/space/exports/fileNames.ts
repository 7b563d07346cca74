/** Longest base kept for an exported file's name, in characters. */
const maxBaseLength = 120;

/**
 * A file name made safe for every desktop file system: no path separators,
 * no characters that Windows refuses (`<>:"/\|?*`), no control characters,
 * no leading dots (hidden files) and no trailing dots or blanks; runs of
 * blanks become one. An empty result gives "export".
 */
export function safeFileName(name: string): string {
  const cleaned = Array.from(name.replace(/\s+/g, ' '))
    .map((ch) =>
      /[<>:"/\\|?*]/.test(ch) || ch.charCodeAt(0) < 32 || ch.charCodeAt(0) === 127 ? '-' : ch,
    )
    .join('')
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
