// The workspace's pure rules of size: the preview pane's widths and the map's zoom.

export const defaultPreviewWidth = 400;
export const zoomStep = 0.2;
export const minZoom = 0.1;
export const maxZoom = 2;

/** The preview width when expanded: 60 % of the window, at most 960. */
export function expandedPreviewWidth(windowWidth: number | null): number {
  return windowWidth === null ? 800 : Math.min(960, Math.round(0.6 * windowWidth));
}

/** The preview is wide ("expanded") when the width it is shown at, not the one asked, is above 450 px. */
export function isExpandedWidth(shownWidth: number): boolean {
  return shownWidth > 450;
}

/** How the split layout places its panels: in a row, or stacked in a column on narrow windows. */
export type PanelArrangement = 'side-by-side' | 'stacked';

/** What the preview pane's header offers, and the form the pane takes. */
export interface PaneControls {
  /** The pane takes its wide form (the capture button, the video's 16:9 box). */
  wide: boolean;
  /** The expand/collapse button is offered: only where pressing it changes what is shown. */
  toggle: boolean;
}

/**
 * Side by side the pane is wide by the width it is shown at, and the
 * expand button resizes it. Stacked, the pane fills the column whatever
 * width is asked: it is shown wide (so the capture is at hand at every
 * width) and there is nothing to expand or collapse.
 */
export function previewPaneControls(
  arrangement: PanelArrangement,
  shownWidth: number,
): PaneControls {
  return arrangement === 'stacked'
    ? { wide: true, toggle: false }
    : { wide: isExpandedWidth(shownWidth), toggle: true };
}

const roundZoom = (value: number) => Math.round(value * 100) / 100;

/** The map's zoom one step in (`1`) or out (`-1`), kept within its bounds. */
export function zoomedBy(level: number, direction: 1 | -1): number {
  return roundZoom(Math.min(maxZoom, Math.max(minZoom, level + direction * zoomStep)));
}

/** The narrowest a side panel is dragged or squeezed to. */
export const minPanelWidth = 200;
/** The width the notes panel opens at. */
export const defaultRightWidth = 320;
/** The width the centre keeps whenever the window has room for it. */
export const minCenterWidth = 400;
/** The width of one split bar. */
export const splitBarWidth = 4;

export interface FittedPanels {
  left: number;
  /** The right panel's width; null without a right panel. */
  right: number | null;
  /** The least the centre may take. */
  centerMin: number;
}

/**
 * The widths the side-by-side layout gives its panels within `available`
 * pixels, so that all three stay inside it: the centre keeps 400 px, the
 * preview gives way first (down to 200 px), then the notes panel (down to
 * 200 px); only a layout narrower than all three minimums squeezes the
 * centre. Each panel is never wider than asked. Without a known width the
 * panels are as asked.
 */
export function fittedPanelWidths(
  available: number | null,
  left: number,
  right: number | null,
): FittedPanels {
  if (available === null || available <= 0) return { left, right, centerMin: minCenterWidth };
  const bars = right === null ? splitBarWidth : 2 * splitBarWidth;
  const fittedRight =
    right === null
      ? null
      : Math.min(right, Math.max(minPanelWidth, available - bars - minPanelWidth - minCenterWidth));
  const fittedLeft = Math.min(
    left,
    Math.max(minPanelWidth, available - bars - minCenterWidth - (fittedRight ?? 0)),
  );
  const centerMin = Math.max(
    0,
    Math.min(minCenterWidth, available - bars - fittedLeft - (fittedRight ?? 0)),
  );
  return { left: fittedLeft, right: fittedRight, centerMin };
}

/**
 * Whether expanding the preview to `expandedWidth` needs the notes panel
 * closed: where, beside the notes panel, the pane would still be shown
 * narrow, the expand button makes its room by closing the notes.
 */
export function expandClosesNotes(
  available: number | null,
  expandedWidth: number,
  right: number | null,
): boolean {
  if (right === null) return false;
  return !isExpandedWidth(fittedPanelWidths(available, expandedWidth, right).left);
}
