import type { HighlightMarker } from '../../../data/analysis/views';
import { parseTimestamp } from '../../../data/links/timestamps';
import type { AnalysisBranch, AnalysisHierarchy } from '../../../data/records';

export const highlightMarkerColors = [
  '#ff6b6b',
  '#4ecdc4',
  '#45b7d1',
  '#96ceb4',
  '#feca57',
  '#ff9ff3',
] as const;

/** A marker colour by the sum of the text's UTF-16 code units; no type takes the first colour. */
export function colorForInterestType(type: string | null | undefined): string {
  const text = typeof type === 'string' ? type : '';
  let sum = 0;
  for (let i = 0; i < text.length; i++) sum += text.charCodeAt(i);
  return highlightMarkerColors[sum % highlightMarkerColors.length]!;
}

type MarkerSource = Partial<AnalysisHierarchy> & { hierarchy?: Partial<AnalysisHierarchy> | null };

function branchesOf(data: MarkerSource | null | undefined): AnalysisBranch[] {
  if (!data) return [];
  if (Array.isArray(data.branches)) return data.branches;
  return Array.isArray(data.hierarchy?.branches) ? data.hierarchy.branches : [];
}

/**
 * One marker per branch that has sub-branches, at the earliest time its
 * references name (else its index), sorted by time; equal times keep their
 * branch order.
 */
export function buildHighlightMarkers(data: MarkerSource | null | undefined): HighlightMarker[] {
  const markers: HighlightMarker[] = [];
  branchesOf(data).forEach((branch, branchIndex) => {
    const subbranches = Array.isArray(branch?.subbranches) ? branch.subbranches : [];
    if (subbranches.length === 0) return;
    let earliest: number | null = null;
    const entries = subbranches.map((sub) => {
      const references = Array.isArray(sub?.references)
        ? sub.references.filter((r): r is string => typeof r === 'string')
        : [];
      for (const reference of references) {
        const time = parseTimestamp(reference);
        if (time !== null && (earliest === null || time < earliest)) earliest = time;
      }
      return {
        name: typeof sub?.name === 'string' ? sub.name : '',
        interest_type: sub?.interest_type ?? undefined,
        references,
        color: colorForInterestType(sub?.interest_type),
      };
    });
    markers.push({
      id: `branch-${branchIndex}`,
      branchIndex,
      timestamp: earliest ?? branchIndex,
      branchName: typeof branch.name === 'string' ? branch.name : '',
      color: colorForInterestType(branch.interest_type),
      subbranches: entries,
    });
  });
  // Array.prototype.sort is stable.
  return markers.sort((a, b) => a.timestamp - b.timestamp);
}
