/**
 * A style sheet's text as a window of `width` px would apply it: the blocks of
 * its width media queries that match are unwrapped, the others dropped (jsdom
 * applies no media query of its own). Only min-width and max-width in px,
 * joined by "and", are understood; any other query is dropped.
 */
export function sheetAtWidth(sheet: string, width: number): string {
  let out = '';
  let index = 0;
  const media = /@media\s+([^{]+)\{/g;
  for (let match = media.exec(sheet); match; match = media.exec(sheet)) {
    out += sheet.slice(index, match.index);
    let depth = 1;
    let end = media.lastIndex;
    for (; end < sheet.length && depth > 0; end += 1) {
      if (sheet[end] === '{') depth += 1;
      else if (sheet[end] === '}') depth -= 1;
    }
    const applies = match[1]!
      .trim()
      .split(/\s+and\s+/)
      .every((part) => {
        const limit = /^\((min|max)-width:\s*([\d.]+)px\)$/.exec(part.trim());
        if (!limit) return false;
        return limit[1] === 'min' ? width >= Number(limit[2]) : width <= Number(limit[2]);
      });
    if (applies) out += sheet.slice(media.lastIndex, end - 1);
    index = end;
    media.lastIndex = end;
  }
  return out + sheet.slice(index);
}
