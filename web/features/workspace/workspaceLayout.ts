// The workspace's pure rules of size: the preview pane's widths and the map's zoom.

export const defaultPreviewWidth = 400;
export const zoomStep = 0.2;
export const minZoom = 0.1;
export const maxZoom = 2;

/** The preview width when expanded: 60 % of the window, at most 960. */
export function expandedPreviewWidth(windowWidth: number | null): number {
  return windowWidth === null ? 800 : Math.min(960, Math.round(0.6 * windowWidth));
}

const roundZoom = (value: number) => Math.round(value * 100) / 100;

/** The map's zoom one step in (`1`) or out (`-1`), kept within its bounds. */
export function zoomedBy(level: number, direction: 1 | -1): number {
  return roundZoom(Math.min(maxZoom, Math.max(minZoom, level + direction * zoomStep)));
}
