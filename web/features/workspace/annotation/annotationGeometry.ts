import {
  AnnotationTool,
  DEFAULT_FONT_SIZE,
  type Annotation,
  type AnnotationChange,
} from './annotationTypes';

// Where marks lie and how drags reshape them: pure functions of the marks,
// whose positions are percent of the shown image.

/** The shown image's place on the page, in pixels. */
export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** A point, in percent of the shown image or in pixels as each use says. */
export type Point = { x: number; y: number };

/** The knobs of a selected mark. */
export type HandleName =
  | 'arrow-start'
  | 'arrow-end'
  | 'rect-top-left'
  | 'rect-top-right'
  | 'rect-bottom-left'
  | 'rect-bottom-right'
  | 'text-resize';

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);

/** The width of a text's box for hit tests, in pixels. */
function textWidth(annotation: Annotation): number {
  return Math.max(
    (annotation.text ?? '').length * (annotation.fontSize ?? DEFAULT_FONT_SIZE) * 0.6,
    50,
  );
}

function distanceToSegment(p: Point, a: Point, b: Point): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const length = dx * dx + dy * dy;
  if (length === 0) return Math.hypot(p.x - a.x, p.y - a.y);
  const t = clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0, 1);
  return Math.hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

/** Whether a point (pixels of the shown image) lies in an annotation's hit region. */
export function hitsAnnotation(annotation: Annotation, point: Point, box: Box): boolean {
  const px = (x: number) => (x / 100) * box.width;
  const py = (y: number) => (y / 100) * box.height;
  if (annotation.type === AnnotationTool.ARROW) {
    const start = { x: px(annotation.x), y: py(annotation.y) };
    const end = { x: px(annotation.endX ?? annotation.x), y: py(annotation.endY ?? annotation.y) };
    return distanceToSegment(point, start, end) < 15;
  }
  if (annotation.type === AnnotationTool.RECTANGLE) {
    const r = rectangleBox(annotation);
    return (
      point.x >= px(r.left) &&
      point.x <= px(r.right) &&
      point.y >= py(r.top) &&
      point.y <= py(r.bottom)
    );
  }
  const x = px(annotation.x);
  const y = py(annotation.y);
  const fontSize = annotation.fontSize ?? DEFAULT_FONT_SIZE;
  return (
    point.x >= x - 10 &&
    point.x <= x + textWidth(annotation) + 10 &&
    point.y >= y - 10 &&
    point.y <= y + 1.5 * fontSize + 10
  );
}

/** A rectangle's corner dragged to a point: the box as it was at the press, one corner moved and kept in the image. */
export function dragRectangleCorner(
  original: Annotation,
  handle: HandleName,
  point: Point,
): AnnotationChange {
  let { left, top, right, bottom } = rectangleBox(original);
  if (handle === 'rect-top-left' || handle === 'rect-bottom-left')
    left = Math.min(Math.max(point.x, 0), right - 0.1);
  else right = Math.max(Math.min(point.x, 100), left + 0.1);
  if (handle === 'rect-top-left' || handle === 'rect-top-right')
    top = Math.min(Math.max(point.y, 0), bottom - 0.1);
  else bottom = Math.max(Math.min(point.y, 100), top + 0.1);
  return { x: left, y: top, width: right - left, height: bottom - top };
}

/** The font size after dragging the size knob by `travel` pixels down, kept between 8 and 72. */
export function resizedFontSize(
  startSize: number,
  travel: number,
  boxHeight: number,
  windowHeight: number,
): number {
  const ratio = boxHeight === 0 || windowHeight === 0 ? 1 : boxHeight / windowHeight;
  return clamp(Math.round(startSize + travel / ratio / 5), 8, 72);
}

/** A rectangle's box, whichever way it was dragged: from the smaller to the larger edge on each axis. */
export function rectangleBox(annotation: Pick<Annotation, 'x' | 'y' | 'width' | 'height'>) {
  const width = annotation.width ?? 0;
  const height = annotation.height ?? 0;
  return {
    left: Math.min(annotation.x, annotation.x + width),
    top: Math.min(annotation.y, annotation.y + height),
    right: Math.max(annotation.x, annotation.x + width),
    bottom: Math.max(annotation.y, annotation.y + height),
  };
}

/** The two back corners of an arrow's head, `size` back from the tip at 30 degrees either side. */
export function arrowHead(
  fromX: number,
  fromY: number,
  toX: number,
  toY: number,
  size: number,
): [[number, number], [number, number]] {
  const angle = Math.atan2(toY - fromY, toX - fromX);
  const spread = Math.PI / 6;
  return [
    [toX - size * Math.cos(angle - spread), toY - size * Math.sin(angle - spread)],
    [toX - size * Math.cos(angle + spread), toY - size * Math.sin(angle + spread)],
  ];
}
