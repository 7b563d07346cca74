import type { Annotation, AnnotationChange } from './annotationTypes';

/** The annotation list with its undo and redo stacks of whole earlier lists (most recent last). */
export interface AnnotationHistory {
  annotations: Annotation[];
  undo: Annotation[][];
  redo: Annotation[][];
}

export type HistoryAction =
  | { type: 'complete'; annotation: Annotation }
  | { type: 'update'; id: string; change: AnnotationChange }
  | { type: 'transform'; id: string; change: AnnotationChange }
  | { type: 'delete'; id: string }
  | { type: 'undo' }
  | { type: 'redo' }
  | { type: 'eraseAll' };

export const emptyHistory: AnnotationHistory = { annotations: [], undo: [], redo: [] };

function merge(list: Annotation[], id: string, change: AnnotationChange): Annotation[] {
  return list.map((annotation) =>
    annotation.id === id ? { ...annotation, ...change } : annotation,
  );
}

/**
 * Every change is applied to the list current when it is applied; a
 * recorded change pushes that list onto the undo stack first. Moves and
 * handle drags (`transform`) are not recorded; erasing all empties both stacks.
 */
export function annotationHistory(
  state: AnnotationHistory,
  action: HistoryAction,
): AnnotationHistory {
  const { annotations, undo, redo } = state;
  switch (action.type) {
    case 'complete':
      return {
        annotations: [...annotations, action.annotation],
        undo: [...undo, annotations],
        redo: [],
      };
    case 'update':
      return {
        annotations: merge(annotations, action.id, action.change),
        undo: [...undo, annotations],
        redo,
      };
    case 'transform':
      return { ...state, annotations: merge(annotations, action.id, action.change) };
    case 'delete':
      return {
        annotations: annotations.filter((annotation) => annotation.id !== action.id),
        undo: [...undo, annotations],
        redo,
      };
    case 'undo':
      if (undo.length === 0) return state;
      return {
        annotations: undo[undo.length - 1]!,
        undo: undo.slice(0, -1),
        redo: [...redo, annotations],
      };
    case 'redo':
      if (redo.length === 0) return state;
      return {
        annotations: redo[redo.length - 1]!,
        undo: [...undo, annotations],
        redo: redo.slice(0, -1),
      };
    case 'eraseAll':
      return emptyHistory;
  }
}
