import type { MouseEvent as ReactMouseEvent } from 'react';
import { arrowHead, rectangleBox, type Box, type HandleName } from './annotationGeometry';
import { AnnotationTool, type Annotation, type NewAnnotation } from './annotationTypes';

export interface AnnotationShapesProps {
  /** The arrows and rectangles. */
  shapes: Annotation[];
  /** The selected mark, whose handles are drawn unless it is a text. */
  selected: Annotation | undefined;
  /** The shape being drawn, if any. */
  draft: NewAnnotation | null;
  box: Box;
  /** Whether the select tool is on, so shapes and handles take presses. */
  selectMode: boolean;
  /** The line width of a shape that has none of its own. */
  strokeWidth: number;
  onShapeDown: (event: ReactMouseEvent, annotation: Annotation) => void;
  onHandleDown: (event: ReactMouseEvent, annotation: Annotation, handle: HandleName) => void;
}

/** The arrows and rectangles as SVG in pixels of the shown image, with the selected one's handles. */
export default function AnnotationShapes({
  shapes,
  selected,
  draft,
  box,
  selectMode,
  strokeWidth,
  onShapeDown,
  onHandleDown,
}: AnnotationShapesProps) {
  const px = (x: number) => (x / 100) * box.width;
  const py = (y: number) => (y / 100) * box.height;

  const renderShape = (annotation: NewAnnotation, key: string, interactive: Annotation | null) => {
    const isSelected = interactive !== null && interactive.id === selected?.id;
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

  // The arrow's middle knob only marks it; it takes no presses.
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

  return (
    <>
      {shapes.map((annotation) => renderShape(annotation, annotation.id, annotation))}
      {selected && selected.type !== AnnotationTool.TEXT && handles(selected)}
      {draft && renderShape(draft, 'draft', null)}
    </>
  );
}
