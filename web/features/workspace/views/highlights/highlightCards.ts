import type { HighlightMarker } from '../../../../data/analysis/views';

export interface HighlightCard {
  marker: HighlightMarker;
  /** The branch's index (the card's position when the marker has none). */
  branchIndex: number;
}

/** The markers as cards in branch order; equal or missing indexes keep their order. */
export function highlightCards(markers: readonly HighlightMarker[]): HighlightCard[] {
  return markers
    .map((marker, position) => ({
      marker,
      branchIndex: Number.isInteger(marker.branchIndex) ? marker.branchIndex : position,
    }))
    .sort((a, b) => a.branchIndex - b.branchIndex);
}

/**
 * The card the playback has reached: the greatest timestamp not after the
 * time, the earlier card on a tie; the first card when none is reached yet;
 * none without a time.
 */
export function activeCardIndex(cards: readonly HighlightCard[], playbackTime: number | null) {
  if (playbackTime === null || cards.length === 0) return -1;
  let active = -1;
  cards.forEach((card, index) => {
    const time = card.marker.timestamp;
    if (time > playbackTime) return;
    if (active === -1 || time > cards[active]!.marker.timestamp) active = index;
  });
  return active === -1 ? 0 : active;
}

/** The clipboard text of a card: the branch, its sub-branches and their references. */
export function branchCopyText(marker: HighlightMarker): string {
  const lines = [marker.branchName];
  for (const subbranch of marker.subbranches ?? []) {
    lines.push(`  • ${subbranch.name}`);
    for (const reference of subbranch.references ?? []) lines.push(`    - ${reference}`);
  }
  return lines.join('\n');
}
