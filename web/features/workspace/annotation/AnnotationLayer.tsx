import { useState, type RefObject } from 'react';
import type { MouseEvent as ReactMouseEvent } from 'react';
import AnnotationShapes from './AnnotationShapes';
import AnnotationText from './AnnotationText';
import AnnotationTextField from './AnnotationTextField';
import { hitsAnnotation } from './annotationGeometry';
import {
  AnnotationTool,
  DEFAULT_FONT_SIZE,
  type Annotation,
  type AnnotationChange,
  type NewAnnotation,
} from './annotationTypes';
import { useDeleteKey } from './useDeleteKey';
import { useImageBox } from './useImageBox';
import { useMarkDrag } from './useMarkDrag';
import { useShapeDrawing } from './useShapeDrawing';
import { useTextField } from './useTextField';

export interface AnnotationLayerProps {
  annotations: Annotation[];
  containerRef: RefObject<HTMLElement | null>;
  tool: AnnotationTool;
  onToolChange: (tool: AnnotationTool) => void;
  color: string;
  strokeWidth: number;
  onAnnotationComplete: (annotation: NewAnnotation) => void;
  onAnnotationUpdate: (id: string, change: AnnotationChange) => void;
  onAnnotationTransform: (id: string, change: AnnotationChange) => void;
  onAnnotationDelete: (id: string) => void;
}

/** The drawing surface over the shown screenshot: draws the marks and turns mouse input into changes. */
export default function AnnotationLayer({
  annotations,
  containerRef,
  tool,
  onToolChange,
  color,
  strokeWidth,
  onAnnotationComplete,
  onAnnotationUpdate,
  onAnnotationTransform,
  onAnnotationDelete,
}: AnnotationLayerProps) {
  const { box, measure, toPercent, refresh } = useImageBox(containerRef);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  useDeleteKey(selectedId, setSelectedId, onAnnotationDelete);
  const drawing = useShapeDrawing({
    tool,
    color,
    strokeWidth,
    toPercent,
    onAnnotationComplete,
    onToolChange,
  });
  const text = useTextField({
    tool,
    color,
    onToolChange,
    onAnnotationComplete,
    onAnnotationUpdate,
    select: setSelectedId,
  });
  const drag = useMarkDrag({ annotations, box, measure, toPercent, onAnnotationTransform });

  if (!box) return null;

  const px = (x: number) => (x / 100) * box.width;
  const py = (y: number) => (y / 100) * box.height;
  const drawingTool =
    tool === AnnotationTool.ARROW ||
    tool === AnnotationTool.RECTANGLE ||
    tool === AnnotationTool.TEXT;
  const surfaceActive =
    !text.field && (drawingTool || !!drawing.draft || drag.moving || !!drag.handleDrag);
  const selectMode = tool === AnnotationTool.NONE && !text.field;

  const startMove = (event: ReactMouseEvent, annotation: Annotation) => {
    setSelectedId(annotation.id);
    drag.startMove(event, annotation);
  };

  const onSurfaceDown = (event: ReactMouseEvent) => {
    if (event.button !== 0 || event.detail > 1) return;
    const point = toPercent(event.clientX, event.clientY);
    if (!point) return;
    refresh();
    drawing.press(point);
    if (tool === AnnotationTool.TEXT) {
      // The press would otherwise move the focus away from the field it opens.
      event.preventDefault();
      text.openNew(point);
    }
  };

  const onSurfaceDoubleClick = (event: ReactMouseEvent) => {
    const point = toPercent(event.clientX, event.clientY);
    if (!point) return;
    const pixels = { x: px(point.x), y: py(point.y) };
    const hit = annotations.find((annotation) => hitsAnnotation(annotation, pixels, box));
    if (hit?.type === AnnotationTool.TEXT) {
      text.startEditing(hit);
      return;
    }
    text.openNew(point);
    onToolChange(AnnotationTool.TEXT);
  };

  const onShapeDown = (event: ReactMouseEvent, annotation: Annotation) => {
    if (!selectMode || event.button !== 0) return;
    event.stopPropagation();
    event.preventDefault();
    startMove(event, annotation);
  };

  const shapes = annotations.filter((a) => a.type !== AnnotationTool.TEXT);
  const texts = annotations.filter((a) => a.type === AnnotationTool.TEXT);
  const selected = annotations.find((a) => a.id === selectedId);
  const cursor = drag.moving
    ? 'grabbing'
    : tool === AnnotationTool.ARROW || tool === AnnotationTool.RECTANGLE
      ? 'crosshair'
      : tool === AnnotationTool.TEXT
        ? 'text'
        : 'default';
  const { field } = text;

  return (
    <div className="annotation-layer">
      <svg
        className="annotation-canvas-overlay"
        data-testid="annotation-surface"
        width={box.width}
        height={box.height}
        style={{ cursor, pointerEvents: surfaceActive ? 'all' : 'none' }}
        onMouseDown={onSurfaceDown}
        onMouseMove={drawing.follow}
        onMouseUp={(event) => drawing.finish(toPercent(event.clientX, event.clientY))}
        onMouseLeave={() => {
          drawing.finish(null);
          drag.stopMove();
        }}
        onDoubleClick={onSurfaceDoubleClick}
      >
        <AnnotationShapes
          shapes={shapes}
          selected={selected}
          draft={drawing.draft}
          box={box}
          selectMode={selectMode}
          strokeWidth={strokeWidth}
          onShapeDown={onShapeDown}
          onHandleDown={drag.pressHandle}
        />
      </svg>
      {texts.map((annotation) =>
        field?.kind === 'edit' && field.id === annotation.id ? (
          <AnnotationTextField
            key={annotation.id}
            label="Edit text"
            {...text.inputProps}
            left={px(annotation.x)}
            top={py(annotation.y)}
            fontSize={annotation.fontSize ?? DEFAULT_FONT_SIZE}
            color={annotation.color}
            minWidth={100}
          />
        ) : (
          <AnnotationText
            key={annotation.id}
            annotation={annotation}
            left={px(annotation.x)}
            top={py(annotation.y)}
            selected={annotation.id === selectedId}
            grabbable={tool === AnnotationTool.NONE}
            showSize={
              drag.handleDrag?.id === annotation.id && drag.handleDrag.handle === 'text-resize'
            }
            onPress={(event) => {
              if (tool === AnnotationTool.NONE) startMove(event, annotation);
              else setSelectedId(annotation.id);
            }}
            onEdit={() => text.startEditing(annotation)}
            onResizePress={(event) => drag.pressHandle(event, annotation, 'text-resize')}
          />
        ),
      )}
      {field?.kind === 'new' && (
        <AnnotationTextField
          label="New text"
          placeholder="Type text here..."
          {...text.inputProps}
          left={px(field.at.x)}
          top={py(field.at.y)}
          fontSize={DEFAULT_FONT_SIZE}
          color={color}
          minWidth={150}
        />
      )}
    </div>
  );
}
