import { useState } from 'react';
import type { KeyboardEvent as ReactKeyboardEvent } from 'react';
import type { Point } from './annotationGeometry';
import {
  AnnotationTool,
  DEFAULT_FONT_SIZE,
  type Annotation,
  type AnnotationChange,
  type NewAnnotation,
} from './annotationTypes';

/** "new" for a new text at a point, else the id of the text being edited. */
export type TextField = { kind: 'new'; at: Point } | { kind: 'edit'; id: string };

export interface TextFieldOptions {
  tool: AnnotationTool;
  color: string;
  onToolChange: (tool: AnnotationTool) => void;
  onAnnotationComplete: (annotation: NewAnnotation) => void;
  onAnnotationUpdate: (id: string, change: AnnotationChange) => void;
  /** Selects a mark by its id, or none. */
  select: (id: string | null) => void;
}

/**
 * The one open text field, for a new text or for editing one: Enter keeps
 * what was typed, Escape drops it, and leaving the field keeps it unless a
 * new text is still blank.
 */
export function useTextField({
  tool,
  color,
  onToolChange,
  onAnnotationComplete,
  onAnnotationUpdate,
  select,
}: TextFieldOptions) {
  const [field, setField] = useState<TextField | null>(null);
  const [typed, setTyped] = useState('');

  // A blank new-text field closes when a tool other than text is chosen.
  const [seenTool, setSeenTool] = useState(tool);
  if (seenTool !== tool) {
    setSeenTool(tool);
    if (tool !== AnnotationTool.TEXT && field?.kind === 'new' && typed.trim() === '')
      setField(null);
  }

  const openNew = (at: Point) => {
    select(null);
    setTyped('');
    setField({ kind: 'new', at });
  };

  const startEditing = (annotation: Annotation) => {
    select(annotation.id);
    setTyped(annotation.text ?? '');
    setField({ kind: 'edit', id: annotation.id });
  };

  const commitNew = () => {
    if (field?.kind !== 'new' || typed.trim() === '') return false;
    onAnnotationComplete({
      type: AnnotationTool.TEXT,
      x: field.at.x,
      y: field.at.y,
      text: typed,
      fontSize: DEFAULT_FONT_SIZE,
      color,
    });
    return true;
  };

  const close = () => {
    setField(null);
    setTyped('');
  };

  const onKeyDown = (event: ReactKeyboardEvent<HTMLInputElement>) => {
    // Keys typed here are the field's own, not the dialog's or the delete key's.
    event.stopPropagation();
    if (!field) return;
    if (event.key === 'Enter') {
      event.preventDefault();
      if (field.kind === 'new') {
        commitNew();
        onToolChange(AnnotationTool.NONE);
      } else onAnnotationUpdate(field.id, { text: typed });
      close();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      if (field.kind === 'new') onToolChange(AnnotationTool.NONE);
      close();
    }
  };

  const onBlur = () => {
    if (!field) return;
    if (field.kind === 'edit') {
      onAnnotationUpdate(field.id, { text: typed });
      close();
    } else if (commitNew()) {
      onToolChange(AnnotationTool.NONE);
      close();
    }
  };

  return {
    field,
    openNew,
    startEditing,
    /** What the open field's input takes. */
    inputProps: { value: typed, onChange: setTyped, onKeyDown, onBlur },
  };
}
