import { useEffect, useState } from 'react';
import { motionPace, watchMotionHeld, type MotionPace } from '../../../../shared/motion/motion';

/** Whether the edges' dashes flow, or stand still. */
export type EdgeFlow = 'flowing' | 'still';

/**
 * The edges' dashes flow only where a graphics processor draws the page and
 * motion is not held: painted in software, a flowing dash redraws the whole
 * canvas on every frame, and nobody asked for it.
 */
export const edgeFlow = (state: { pace: MotionPace; held: boolean }): EdgeFlow =>
  state.pace === 'display' && !state.held ? 'flowing' : 'still';

/** The map's edge flow now, following the page being hidden or shown and the reduced-motion preference. */
export function useEdgeFlow(): EdgeFlow {
  const [held, setHeld] = useState(false);
  useEffect(() => watchMotionHeld(setHeld), []);
  return edgeFlow({ pace: motionPace(), held });
}
