import { useEffect, useState } from 'react';
import type { MouseEvent as ReactMouseEvent } from 'react';
import {
  dragRectangleCorner,
  resizedFontSize,
  type Box,
  type HandleName,
  type Point,
} from './annotationGeometry';
import {
  AnnotationTool,
  DEFAULT_FONT_SIZE,
  type Annotation,
  type AnnotationChange,
} from './annotationTypes';

export interface HandleDrag {
  id: string;
  handle: HandleName;
  original: Annotation;
  startY: number;
}

interface Move {
  id: string;
  /** The pointer's offset from the anchor, in pixels, taken at the press. */
  offsetX: number;
  offsetY: number;
}

export interface MarkDragOptions {
  annotations: Annotation[];
  /** The box stored for drawing. */
  box: Box | null;
  measure: () => Box | null;
  toPercent: (clientX: number, clientY: number) => Point | null;
  onAnnotationTransform: (id: string, change: AnnotationChange) => void;
}

/** Moving a mark by its body and reshaping it by a handle, each from the press to the release. */
export function useMarkDrag({
  annotations,
  box,
  measure,
  toPercent,
  onAnnotationTransform,
}: MarkDragOptions) {
  const [move, setMove] = useState<Move | null>(null);
  const [handleDrag, setHandleDrag] = useState<HandleDrag | null>(null);

  // Moves and handle drags follow the pointer over the whole page until the button is released.
  useEffect(() => {
    if (!move && !handleDrag) return;
    const onMove = (event: MouseEvent) => {
      const point = toPercent(event.clientX, event.clientY);
      const current = measure();
      if (!point || !current) return;
      if (move) {
        const annotation = annotations.find((a) => a.id === move.id);
        if (!annotation) return;
        const x = ((event.clientX - current.left - move.offsetX) / current.width) * 100;
        const y = ((event.clientY - current.top - move.offsetY) / current.height) * 100;
        const change: AnnotationChange = { x, y };
        if (annotation.type === AnnotationTool.ARROW) {
          change.endX = (annotation.endX ?? annotation.x) + (x - annotation.x);
          change.endY = (annotation.endY ?? annotation.y) + (y - annotation.y);
        }
        onAnnotationTransform(move.id, change);
        return;
      }
      if (!handleDrag) return;
      const { id, handle, original, startY } = handleDrag;
      if (handle === 'arrow-start') onAnnotationTransform(id, { x: point.x, y: point.y });
      else if (handle === 'arrow-end') onAnnotationTransform(id, { endX: point.x, endY: point.y });
      else if (handle === 'text-resize')
        onAnnotationTransform(id, {
          fontSize: resizedFontSize(
            original.fontSize ?? DEFAULT_FONT_SIZE,
            event.clientY - startY,
            current.height,
            window.innerHeight,
          ),
        });
      else onAnnotationTransform(id, dragRectangleCorner(original, handle, point));
    };
    const onUp = () => {
      setMove(null);
      setHandleDrag(null);
    };
    document.addEventListener('mousemove', onMove);
    document.addEventListener('mouseup', onUp);
    return () => {
      document.removeEventListener('mousemove', onMove);
      document.removeEventListener('mouseup', onUp);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [move, handleDrag, annotations, onAnnotationTransform]);

  /** Starts moving a mark pressed at the pointer. */
  const startMove = (event: ReactMouseEvent, annotation: Annotation) => {
    // Measured now: the dialog may have scrolled since the box was last stored.
    const now = measure() ?? box;
    if (!now) return;
    setMove({
      id: annotation.id,
      offsetX: event.clientX - now.left - (annotation.x / 100) * now.width,
      offsetY: event.clientY - now.top - (annotation.y / 100) * now.height,
    });
  };

  /** A press on one of a mark's handles: the left button starts reshaping it. */
  const pressHandle = (event: ReactMouseEvent, annotation: Annotation, handle: HandleName) => {
    if (event.button !== 0) return;
    event.stopPropagation();
    event.preventDefault();
    setHandleDrag({ id: annotation.id, handle, original: annotation, startY: event.clientY });
  };

  return {
    moving: move !== null,
    handleDrag,
    startMove,
    pressHandle,
    stopMove: () => setMove(null),
  };
}
