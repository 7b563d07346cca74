import type { MouseEvent as ReactMouseEvent } from 'react';
import { DEFAULT_FONT_SIZE, type Annotation } from './annotationTypes';

export interface AnnotationTextProps {
  annotation: Annotation;
  /** Its place over the image, in pixels. */
  left: number;
  top: number;
  selected: boolean;
  /** Whether a press picks it up to move it (the select tool). */
  grabbable: boolean;
  /** Shows the font size beside it, while its size handle is dragged. */
  showSize: boolean;
  /** A left-button press on the text itself. */
  onPress: (event: ReactMouseEvent) => void;
  onEdit: () => void;
  onResizePress: (event: ReactMouseEvent) => void;
}

/** A text mark over the image, with its size handle while selected. */
export default function AnnotationText({
  annotation,
  left,
  top,
  selected,
  grabbable,
  showSize,
  onPress,
  onEdit,
  onResizePress,
}: AnnotationTextProps) {
  const fontSize = annotation.fontSize ?? DEFAULT_FONT_SIZE;
  return (
    <div
      className={`annotation-text${selected ? ' selected' : ''}`}
      style={{
        left,
        top,
        fontSize,
        color: annotation.color,
        cursor: grabbable ? 'grab' : undefined,
      }}
      onMouseDown={(event) => {
        if (event.button !== 0) return;
        event.stopPropagation();
        event.preventDefault();
        onPress(event);
      }}
      onDoubleClick={(event) => {
        event.stopPropagation();
        onEdit();
      }}
    >
      {annotation.text}
      {selected && (
        <span
          className="annotation-text-resize"
          data-handle="text-resize"
          title="Drag up/down to resize text"
          onMouseDown={onResizePress}
        />
      )}
      {showSize && <span className="annotation-text-size">{fontSize}px</span>}
    </div>
  );
}
