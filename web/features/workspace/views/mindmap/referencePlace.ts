import { parseSourceLocation, type SourceLocation } from '../../../../data/links/linkKinds';
import { parseTimestamp } from '../../../../data/links/timestamps';

export type ReferencePlace =
  { kind: 'time'; seconds: number } | { kind: 'document'; location: SourceLocation };

function timeOf(text: string): ReferencePlace | null {
  const seconds = parseTimestamp(text);
  return seconds ? { kind: 'time', seconds } : null;
}

/**
 * The place a reference names when it is selected: a page of 1 or more wins,
 * a page of 0 falls through to the line form, and the time at the text's
 * start comes last.
 */
export function selectedReferencePlace(text: unknown): ReferencePlace | null {
  if (typeof text !== 'string') return null;
  const page = /\(P(\d+)\)/.exec(text);
  if (page && Number(page[1]) >= 1)
    return { kind: 'document', location: { page: Number(page[1]) } };
  const line = /\(L(\d+):C(\d+)\)/.exec(text);
  if (line) return { kind: 'document', location: { line: Number(line[1]), char: Number(line[2]) } };
  return timeOf(text);
}

/** The place a reference names when it is clicked: the document place, else the time. */
export function clickedReferencePlace(text: unknown): ReferencePlace | null {
  if (typeof text !== 'string') return null;
  const location = parseSourceLocation(text);
  return location ? { kind: 'document', location } : timeOf(text);
}
