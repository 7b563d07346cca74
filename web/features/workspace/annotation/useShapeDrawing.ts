import { useRef, useState } from 'react';
import type { MouseEvent as ReactMouseEvent } from 'react';
import type { Point } from './annotationGeometry';
import { AnnotationTool, type NewAnnotation } from './annotationTypes';

interface Drawing {
  start: Point;
  draft: NewAnnotation;
}

export interface ShapeDrawingOptions {
  tool: AnnotationTool;
  color: string;
  strokeWidth: number;
  toPercent: (clientX: number, clientY: number) => Point | null;
  onAnnotationComplete: (annotation: NewAnnotation) => void;
  onToolChange: (tool: AnnotationTool) => void;
}

const resizeDraft = ({ start, draft }: Drawing, point: Point): NewAnnotation =>
  draft.type === AnnotationTool.ARROW
    ? { ...draft, endX: point.x, endY: point.y }
    : { ...draft, width: point.x - start.x, height: point.y - start.y };

/** An arrow or rectangle drawn by dragging over the surface, from the press to the release. */
export function useShapeDrawing({
  tool,
  color,
  strokeWidth,
  toPercent,
  onAnnotationComplete,
  onToolChange,
}: ShapeDrawingOptions) {
  const [drawing, setDrawingState] = useState<Drawing | null>(null);
  // Read by the handlers, so input that arrives before the next render sees the drag.
  const drawingRef = useRef<Drawing | null>(null);
  const setDrawing = (next: Drawing | null) => {
    drawingRef.current = next;
    setDrawingState(next);
  };
  const lastPoint = useRef<Point | null>(null);

  /** Takes a press on the surface at a point: with the arrow or rectangle tool, a draft starts there. */
  const press = (point: Point) => {
    lastPoint.current = point;
    if (tool === AnnotationTool.ARROW)
      setDrawing({
        start: point,
        draft: {
          type: tool,
          x: point.x,
          y: point.y,
          endX: point.x,
          endY: point.y,
          color,
          strokeWidth,
        },
      });
    else if (tool === AnnotationTool.RECTANGLE)
      setDrawing({
        start: point,
        draft: { type: tool, x: point.x, y: point.y, width: 0, height: 0, color, strokeWidth },
      });
  };

  const follow = (event: ReactMouseEvent) => {
    const current = drawingRef.current;
    if (!current) return;
    const point = toPercent(event.clientX, event.clientY);
    if (!point) return;
    lastPoint.current = point;
    setDrawing({ ...current, draft: resizeDraft(current, point) });
  };

  /** Ends the draft at a point, or where the pointer was last seen; one under 1 percent is dropped. */
  const finish = (point: Point | null) => {
    const current = drawingRef.current;
    if (!current) return;
    const end = point ?? lastPoint.current ?? current.start;
    const draft = resizeDraft(current, end);
    setDrawing(null);
    if (draft.type === AnnotationTool.ARROW) {
      if (Math.hypot((draft.endX ?? 0) - draft.x, (draft.endY ?? 0) - draft.y) < 1) return;
    } else if (Math.abs(draft.width ?? 0) < 1 || Math.abs(draft.height ?? 0) < 1) return;
    onAnnotationComplete(draft);
    onToolChange(AnnotationTool.NONE);
  };

  return { draft: drawing?.draft ?? null, press, follow, finish };
}
