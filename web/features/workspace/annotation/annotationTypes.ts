/** The dialog's current tool, and the kind of an annotation. */
export enum AnnotationTool {
  ARROW = 'arrow',
  RECTANGLE = 'rectangle',
  TEXT = 'text',
  NONE = 'none',
}

/** The kind of an uploaded image, sent as the upload's `fileType`. */
export enum FileType {
  SCREENSHOT = 'screenshot',
  WEBPAGE_IMAGE = 'webpage_image',
  PDF_IMAGE = 'pdf_image',
}

/**
 * One mark on a screenshot. Positions are percent of the shown image's width
 * (x) and height (y); font sizes and line widths are screen pixels at the
 * shown size.
 */
export interface Annotation {
  id: string;
  type: AnnotationTool;
  x: number;
  y: number;
  endX?: number;
  endY?: number;
  /** Signed extent from the anchor; negative when dragged leftwards or upwards. */
  width?: number;
  height?: number;
  text?: string;
  fontSize?: number;
  color: string;
  strokeWidth?: number;
}

export type NewAnnotation = Omit<Annotation, 'id'>;
export type AnnotationChange = Partial<Omit<Annotation, 'id' | 'type'>>;

export const annotationColors = ['#ff0000', '#00ff00', '#0000ff', '#ffff00'] as const;
export const DEFAULT_COLOR = annotationColors[0];
export const DEFAULT_STROKE_WIDTH = 3;
export const DEFAULT_FONT_SIZE = 16;

export function newAnnotationId(now: number = Date.now()): string {
  return `screenshot-annotation-${now}-${Math.random().toString(36).slice(2, 11)}`;
}
