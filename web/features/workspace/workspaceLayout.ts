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
