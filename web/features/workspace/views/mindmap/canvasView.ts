import type { Viewport, XYPosition } from '@xyflow/react';
import type { CanvasRect } from './layout';

/** The part of the canvas a box of the given size shows, or null while it has no size. */
export function canvasInView(width: number, height: number, viewport: Viewport): CanvasRect | null {
  if (!width || !height) return null;
  const { x, y, zoom } = viewport;
  return { x: -x / zoom, y: -y / zoom, width: width / zoom, height: height / zoom };
}

/**
 * The viewport at a zoom that keeps the canvas point in the middle of a box
 * of the given size where it stood at zoom 1 with no pan.
 */
export function centredViewport(width: number, height: number, zoom: number): Viewport {
  return { x: (width / 2) * (1 - zoom), y: (height / 2) * (1 - zoom), zoom };
}

/** The new-thread marker: where it was opened, on the screen and on the canvas. */
export interface NewThreadMarker {
  screenX: number;
  screenY: number;
  flowX: number;
  flowY: number;
  /** Whether its popup opens upwards: too little room below. */
  openUp: boolean;
  /** Whether its popup opens to the left: too little room on the right. */
  openLeft: boolean;
}

/**
 * The marker opened at a point of the page over the canvas's area, at the
 * canvas point below it; its popup turns to the side that has the room.
 */
export function markerAt(
  area: Pick<DOMRect, 'left' | 'top' | 'right' | 'bottom'>,
  client: { clientX: number; clientY: number },
  flow: XYPosition,
): NewThreadMarker {
  return {
    screenX: client.clientX - area.left,
    screenY: client.clientY - area.top,
    flowX: flow.x,
    flowY: flow.y,
    openUp: area.bottom - client.clientY < 180,
    openLeft: area.right - client.clientX < 170,
  };
}
