import type { ReactFlowInstance } from '@xyflow/react';
import { useCallback, useEffect, useRef, type RefObject } from 'react';
import { centredViewport } from './canvasView';

/**
 * Shows the workspace's zoom from the moment the canvas is ready, so that its
 * buttons step from the scale shown, and follows it after; the canvas point
 * in the wrapper's middle stays there. Answers what to call with the canvas
 * once it is ready.
 */
export function useCanvasZoom(
  instance: ReactFlowInstance | null,
  wrapperRef: RefObject<HTMLDivElement | null>,
  zoomLevel: number,
): (ready: ReactFlowInstance) => void {
  const appliedZoom = useRef(zoomLevel);
  const showZoom = useCallback(
    (canvas: ReactFlowInstance, zoom: number) => {
      const width = wrapperRef.current?.clientWidth ?? 0;
      const height = wrapperRef.current?.clientHeight ?? 0;
      void canvas.setViewport(centredViewport(width, height, zoom));
    },
    [wrapperRef],
  );
  useEffect(() => {
    if (!instance || appliedZoom.current === zoomLevel) {
      appliedZoom.current = zoomLevel;
      return;
    }
    appliedZoom.current = zoomLevel;
    showZoom(instance, zoomLevel);
  }, [zoomLevel, instance, showZoom]);

  return useCallback(
    (ready: ReactFlowInstance) => showZoom(ready, appliedZoom.current),
    [showZoom],
  );
}
