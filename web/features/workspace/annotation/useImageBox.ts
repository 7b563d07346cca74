import { useEffect, useState, type RefObject } from 'react';
import type { Box, Point } from './annotationGeometry';

/**
 * Where the shown image lies on the page: the box stored for drawing, kept
 * up to date as the wrapper resizes, and page points turned into percent of it.
 */
export function useImageBox(containerRef: RefObject<HTMLElement | null>) {
  const [box, setBox] = useState<Box | null>(null);

  const measure = (): Box | null => {
    const element = containerRef.current;
    if (!element) return null;
    const rect = element.getBoundingClientRect();
    return { left: rect.left, top: rect.top, width: rect.width, height: rect.height };
  };

  // Measured after commit, when the wrapper's ref is set (it is attached after its children's effects).
  useEffect(() => {
    const element = containerRef.current;
    if (!element) return;
    const update = () => setBox(measure());
    update();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(update);
    observer?.observe(element);
    // The image's own load gives the wrapper its size; not every engine
    // reports that growth to the observer.
    element.addEventListener('load', update, true);
    window.addEventListener('resize', update);
    return () => {
      observer?.disconnect();
      element.removeEventListener('load', update, true);
      window.removeEventListener('resize', update);
    };
    // The container is the dialog's image wrapper, fixed while the layer lives.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [containerRef]);

  /** A page point in percent of the image as it lies now; null while it has no size. */
  const toPercent = (clientX: number, clientY: number): Point | null => {
    const current = measure();
    if (!current || current.width === 0 || current.height === 0) return null;
    return {
      x: ((clientX - current.left) / current.width) * 100,
      y: ((clientY - current.top) / current.height) * 100,
    };
  };

  /** Stores the box again when the image's size differs from the stored one. */
  const refresh = () => {
    const now = measure();
    if (now && box && (now.width !== box.width || now.height !== box.height)) setBox(now);
  };

  return { box, measure, toPercent, refresh };
}
