import { useEffect, useRef, useState, type RefObject } from 'react';
import type { KeyboardEvent as ReactKeyboardEvent, MouseEvent as ReactMouseEvent } from 'react';
import {
  arrowHead,
  dragRectangleCorner,
  hitsAnnotation,
  rectangleBox,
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
  type NewAnnotation,
} from './annotationTypes';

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

interface HandleDrag {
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

interface Drawing {
  start: Point;
  draft: NewAnnotation;
}

/** "new" for a new text at a point, else the id of the text being edited. */
type TextField = { kind: 'new'; at: Point } | { kind: 'edit'; id: string };

function fromEditableElement(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return (
    target instanceof HTMLInputElement ||
    target instanceof HTMLTextAreaElement ||
    target instanceof HTMLSelectElement ||
    target.isContentEditable
  );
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
  const [box, setBox] = useState<Box | null>(null);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [move, setMove] = useState<Move | null>(null);
  const [handleDrag, setHandleDrag] = useState<HandleDrag | null>(null);
  const [drawing, setDrawingState] = useState<Drawing | null>(null);
  // Read by the handlers, so input that arrives before the next render sees the drag.
  const drawingRef = useRef<Drawing | null>(null);
  const setDrawing = (next: Drawing | null) => {
    drawingRef.current = next;
    setDrawingState(next);
  };
  const [textField, setTextField] = useState<TextField | null>(null);
  const [typed, setTyped] = useState('');
  const lastPoint = useRef<Point | null>(null);

  const measure = () => {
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

  const toPercent = (clientX: number, clientY: number): Point | null => {
    const current = measure();
    if (!current || current.width === 0 || current.height === 0) return null;
    return {
      x: ((clientX - current.left) / current.width) * 100,
      y: ((clientY - current.top) / current.height) * 100,
    };
  };

  // Delete or Backspace outside a text field deletes the selected mark.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Delete' && event.key !== 'Backspace') return;
      if (!selectedId || fromEditableElement(event.target)) return;
      onAnnotationDelete(selectedId);
      setSelectedId(null);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [selectedId, onAnnotationDelete]);

  // A blank new-text field closes when a tool other than text is chosen.
  const [seenTool, setSeenTool] = useState(tool);
  if (seenTool !== tool) {
    setSeenTool(tool);
    if (tool !== AnnotationTool.TEXT && textField?.kind === 'new' && typed.trim() === '')
      setTextField(null);
  }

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

  if (!box) return null;

  const px = (x: number) => (x / 100) * box.width;
  const py = (y: number) => (y / 100) * box.height;
  const drawingTool =
    tool === AnnotationTool.ARROW ||
    tool === AnnotationTool.RECTANGLE ||
    tool === AnnotationTool.TEXT;
  const surfaceActive = !textField && (drawingTool || !!drawing || !!move || !!handleDrag);
  const selectMode = tool === AnnotationTool.NONE && !textField;

  const openNewText = (at: Point) => {
    setSelectedId(null);
    setTyped('');
    setTextField({ kind: 'new', at });
  };

  const startEditing = (annotation: Annotation) => {
    setSelectedId(annotation.id);
    setTyped(annotation.text ?? '');
    setTextField({ kind: 'edit', id: annotation.id });
  };

  const finishDrawing = (point: Point | null) => {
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

  const resizeDraft = ({ start, draft }: Drawing, point: Point): NewAnnotation =>
    draft.type === AnnotationTool.ARROW
      ? { ...draft, endX: point.x, endY: point.y }
      : { ...draft, width: point.x - start.x, height: point.y - start.y };

  const onSurfaceDown = (event: ReactMouseEvent) => {
    if (event.button !== 0 || event.detail > 1) return;
    const point = toPercent(event.clientX, event.clientY);
    if (!point) return;
    const now = measure();
    if (now && (now.width !== box.width || now.height !== box.height)) setBox(now);
    lastPoint.current = point;
    if (tool === AnnotationTool.TEXT) {
      // The press would otherwise move the focus away from the field it opens.
      event.preventDefault();
      openNewText(point);
      return;
    }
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

  const onSurfaceMove = (event: ReactMouseEvent) => {
    const current = drawingRef.current;
    if (!current) return;
    const point = toPercent(event.clientX, event.clientY);
    if (!point) return;
    lastPoint.current = point;
    setDrawing({ ...current, draft: resizeDraft(current, point) });
  };

  const onSurfaceDoubleClick = (event: ReactMouseEvent) => {
    const point = toPercent(event.clientX, event.clientY);
    if (!point) return;
    const pixels = { x: px(point.x), y: py(point.y) };
    const hit = annotations.find((annotation) => hitsAnnotation(annotation, pixels, box));
    if (hit?.type === AnnotationTool.TEXT) {
      startEditing(hit);
      return;
    }
    openNewText(point);
    onToolChange(AnnotationTool.TEXT);
  };

  const startMove = (event: ReactMouseEvent, annotation: Annotation) => {
    // Measured now: the dialog may have scrolled since the box was last stored.
    const now = measure() ?? box;
    setSelectedId(annotation.id);
    setMove({
      id: annotation.id,
      offsetX: event.clientX - now.left - (annotation.x / 100) * now.width,
      offsetY: event.clientY - now.top - (annotation.y / 100) * now.height,
    });
  };

  const onShapeDown = (event: ReactMouseEvent, annotation: Annotation) => {
    if (!selectMode || event.button !== 0) return;
    event.stopPropagation();
    event.preventDefault();
    startMove(event, annotation);
  };

  const onHandleDown = (event: ReactMouseEvent, annotation: Annotation, handle: HandleName) => {
    if (event.button !== 0) return;
    event.stopPropagation();
    event.preventDefault();
    setHandleDrag({ id: annotation.id, handle, original: annotation, startY: event.clientY });
  };

  const commitNewText = () => {
    if (textField?.kind !== 'new' || typed.trim() === '') return false;
    onAnnotationComplete({
      type: AnnotationTool.TEXT,
      x: textField.at.x,
      y: textField.at.y,
      text: typed,
      fontSize: DEFAULT_FONT_SIZE,
      color,
    });
    return true;
  };

  const closeField = () => {
    setTextField(null);
    setTyped('');
  };

  const onFieldKey = (event: ReactKeyboardEvent<HTMLInputElement>) => {
    event.stopPropagation();
    if (!textField) return;
    if (event.key === 'Enter') {
      event.preventDefault();
      if (textField.kind === 'new') {
        commitNewText();
        onToolChange(AnnotationTool.NONE);
      } else onAnnotationUpdate(textField.id, { text: typed });
      closeField();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      if (textField.kind === 'new') onToolChange(AnnotationTool.NONE);
      closeField();
    }
  };

  const onFieldBlur = () => {
    if (!textField) return;
    if (textField.kind === 'edit') {
      onAnnotationUpdate(textField.id, { text: typed });
      closeField();
    } else if (commitNewText()) {
      onToolChange(AnnotationTool.NONE);
      closeField();
    }
  };

  const shapes = annotations.filter((a) => a.type !== AnnotationTool.TEXT);
  const texts = annotations.filter((a) => a.type === AnnotationTool.TEXT);
  const selected = annotations.find((a) => a.id === selectedId);
  const cursor = move
    ? 'grabbing'
    : tool === AnnotationTool.ARROW || tool === AnnotationTool.RECTANGLE
      ? 'crosshair'
      : tool === AnnotationTool.TEXT
        ? 'text'
        : 'default';

  const renderShape = (annotation: NewAnnotation, key: string, interactive: Annotation | null) => {
    const isSelected = interactive !== null && interactive.id === selectedId;
    const events = interactive && selectMode ? 'stroke' : 'none';
    const common = {
      onMouseDown: interactive
        ? (event: ReactMouseEvent) => onShapeDown(event, interactive)
        : undefined,
      style: { cursor: interactive && selectMode ? 'grab' : undefined },
    };
    if (annotation.type === AnnotationTool.RECTANGLE) {
      const r = rectangleBox(annotation);
      return (
        <g key={key} className={`annotation-shape${isSelected ? ' selected' : ''}`}>
          <rect
            x={px(r.left)}
            y={py(r.top)}
            width={px(r.right) - px(r.left)}
            height={py(r.bottom) - py(r.top)}
            fill="none"
            stroke={annotation.color}
            strokeWidth={annotation.strokeWidth ?? strokeWidth}
            pointerEvents={events}
            {...common}
          />
        </g>
      );
    }
    const x1 = px(annotation.x);
    const y1 = py(annotation.y);
    const x2 = px(annotation.endX ?? annotation.x);
    const y2 = py(annotation.endY ?? annotation.y);
    const [left, right] = arrowHead(x1, y1, x2, y2, 15);
    return (
      <g key={key} className={`annotation-shape${isSelected ? ' selected' : ''}`}>
        <line
          x1={x1}
          y1={y1}
          x2={x2}
          y2={y2}
          stroke="transparent"
          strokeWidth={20}
          strokeLinecap="round"
          pointerEvents={events}
          {...common}
        />
        <line
          x1={x1}
          y1={y1}
          x2={x2}
          y2={y2}
          stroke={annotation.color}
          strokeWidth={annotation.strokeWidth ?? strokeWidth}
          strokeLinecap="round"
          pointerEvents="none"
        />
        <polygon
          points={`${x2},${y2} ${left[0]},${left[1]} ${right[0]},${right[1]}`}
          fill={annotation.color}
          pointerEvents={interactive && selectMode ? 'all' : 'none'}
          {...common}
        />
      </g>
    );
  };

  const handle = (annotation: Annotation, name: HandleName | null, x: number, y: number) => (
    <circle
      key={name ?? 'middle'}
      className={name ? `annotation-handle ${name}` : 'annotation-handle'}
      data-handle={name ?? undefined}
      cx={x}
      cy={y}
      r={5}
      fill="#00bfff"
      stroke="#fff"
      strokeWidth={1.5}
      pointerEvents={name && selectMode ? 'all' : 'none'}
      onMouseDown={name ? (event) => onHandleDown(event, annotation, name) : undefined}
    />
  );

  const handles = (annotation: Annotation) => {
    if (annotation.type === AnnotationTool.ARROW) {
      const x1 = px(annotation.x);
      const y1 = py(annotation.y);
      const x2 = px(annotation.endX ?? annotation.x);
      const y2 = py(annotation.endY ?? annotation.y);
      return [
        handle(annotation, 'arrow-start', x1, y1),
        handle(annotation, null, (x1 + x2) / 2, (y1 + y2) / 2),
        handle(annotation, 'arrow-end', x2, y2),
      ];
    }
    const r = rectangleBox(annotation);
    return [
      handle(annotation, 'rect-top-left', px(r.left), py(r.top)),
      handle(annotation, 'rect-top-right', px(r.right), py(r.top)),
      handle(annotation, 'rect-bottom-left', px(r.left), py(r.bottom)),
      handle(annotation, 'rect-bottom-right', px(r.right), py(r.bottom)),
    ];
  };

  const fieldStyle = (fontSize: number, fieldColor: string, minWidth: number) => ({
    fontSize,
    color: fieldColor,
    background: 'transparent',
    border: `2px solid ${fieldColor}`,
    borderRadius: 4,
    padding: '4px 8px',
    minWidth,
    fontFamily: 'Arial, sans-serif',
  });

  return (
    <div className="annotation-layer">
      <svg
        className="annotation-canvas-overlay"
        data-testid="annotation-surface"
        width={box.width}
        height={box.height}
        style={{ cursor, pointerEvents: surfaceActive ? 'all' : 'none' }}
        onMouseDown={onSurfaceDown}
        onMouseMove={onSurfaceMove}
        onMouseUp={(event) => finishDrawing(toPercent(event.clientX, event.clientY))}
        onMouseLeave={() => {
          finishDrawing(null);
          setMove(null);
        }}
        onDoubleClick={onSurfaceDoubleClick}
      >
        {shapes.map((annotation) => renderShape(annotation, annotation.id, annotation))}
        {selected && selected.type !== AnnotationTool.TEXT && handles(selected)}
        {drawing && renderShape(drawing.draft, 'draft', null)}
      </svg>
      {texts.map((annotation) => {
        const editing = textField?.kind === 'edit' && textField.id === annotation.id;
        const isSelected = annotation.id === selectedId;
        const fontSize = annotation.fontSize ?? DEFAULT_FONT_SIZE;
        const position = { left: px(annotation.x), top: py(annotation.y) };
        if (editing)
          return (
            <input
              key={annotation.id}
              className="annotation-text-input"
              aria-label="Edit text"
              autoFocus
              value={typed}
              onChange={(event) => setTyped(event.target.value)}
              onKeyDown={onFieldKey}
              onBlur={onFieldBlur}
              style={{
                position: 'absolute',
                ...position,
                zIndex: 1003,
                ...fieldStyle(fontSize, annotation.color, 100),
              }}
            />
          );
        return (
          <div
            key={annotation.id}
            className={`annotation-text${isSelected ? ' selected' : ''}`}
            style={{
              ...position,
              fontSize,
              color: annotation.color,
              cursor: tool === AnnotationTool.NONE ? 'grab' : undefined,
            }}
            onMouseDown={(event) => {
              if (event.button !== 0) return;
              event.stopPropagation();
              event.preventDefault();
              if (tool === AnnotationTool.NONE) startMove(event, annotation);
              else setSelectedId(annotation.id);
            }}
            onDoubleClick={(event) => {
              event.stopPropagation();
              startEditing(annotation);
            }}
          >
            {annotation.text}
            {isSelected && (
              <span
                className="annotation-text-resize"
                data-handle="text-resize"
                title="Drag up/down to resize text"
                onMouseDown={(event) => onHandleDown(event, annotation, 'text-resize')}
              />
            )}
            {handleDrag?.id === annotation.id && handleDrag.handle === 'text-resize' && (
              <span className="annotation-text-size">{fontSize}px</span>
            )}
          </div>
        );
      })}
      {textField?.kind === 'new' && (
        <input
          className="annotation-text-input"
          aria-label="New text"
          placeholder="Type text here..."
          autoFocus
          value={typed}
          onChange={(event) => setTyped(event.target.value)}
          onKeyDown={onFieldKey}
          onBlur={onFieldBlur}
          style={{
            position: 'absolute',
            left: px(textField.at.x),
            top: py(textField.at.y),
            zIndex: 1003,
            ...fieldStyle(DEFAULT_FONT_SIZE, color, 150),
          }}
        />
      )}
    </div>
  );
}
