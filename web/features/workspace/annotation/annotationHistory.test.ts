import { describe, expect, it } from 'vitest';
import { annotationHistory, emptyHistory, type HistoryAction } from './annotationHistory';
import { AnnotationTool, type Annotation } from './annotationTypes';

const arrow: Annotation = {
  id: 'a',
  type: AnnotationTool.ARROW,
  x: 10,
  y: 10,
  endX: 30,
  endY: 30,
  color: '#ff0000',
  strokeWidth: 3,
};
const rect: Annotation = {
  id: 'b',
  type: AnnotationTool.RECTANGLE,
  x: 50,
  y: 50,
  width: -10,
  height: 5,
  color: '#00ff00',
  strokeWidth: 3,
};
const text: Annotation = {
  id: 'c',
  type: AnnotationTool.TEXT,
  x: 5,
  y: 80,
  text: 'note',
  fontSize: 16,
  color: '#0000ff',
};

const run = (...actions: HistoryAction[]) => actions.reduce(annotationHistory, emptyHistory);
const ids = (list: Annotation[]) => list.map((a) => `${a.id}@${a.x},${a.y}`);

describe('the annotation history', () => {
  it('undoes to the list before the change, with moves made since reverted too', () => {
    const moved = run(
      { type: 'complete', annotation: arrow },
      { type: 'complete', annotation: rect },
      { type: 'transform', id: 'a', change: { x: 20, y: 25, endX: 40, endY: 45 } },
    );
    expect(moved.undo).toHaveLength(2);
    const undone = annotationHistory(moved, { type: 'undo' });
    expect(ids(undone.annotations)).toEqual(['a@10,10']);
    const redone = annotationHistory(undone, { type: 'redo' });
    expect(ids(redone.annotations)).toEqual(['a@20,25', 'b@50,50']);
    expect([redone.undo.length, redone.redo.length]).toEqual([2, 0]);
  });

  it('keeps the redo stack on a delete or text edit after an undo, and empties it on a new annotation', () => {
    const undone = run(
      { type: 'complete', annotation: arrow },
      { type: 'complete', annotation: rect },
      { type: 'undo' },
    );
    const deleted = annotationHistory(undone, { type: 'delete', id: 'a' });
    expect(deleted.annotations).toEqual([]);
    expect(ids(annotationHistory(deleted, { type: 'redo' }).annotations)).toEqual([
      'a@10,10',
      'b@50,50',
    ]);

    const edited = annotationHistory(
      annotationHistory(undone, { type: 'complete', annotation: text }),
      { type: 'update', id: 'c', change: { text: '' } },
    );
    expect(edited.redo).toEqual([]);
    expect(edited.annotations.at(-1)).toMatchObject({ id: 'c', text: '' });
    expect(annotationHistory(edited, { type: 'undo' }).annotations.at(-1)).toMatchObject({
      text: 'note',
    });
  });

  it('ignores undo and redo on empty stacks, and erasing all empties everything', () => {
    expect(run({ type: 'undo' }, { type: 'redo' })).toEqual(emptyHistory);
    const erased = run(
      { type: 'complete', annotation: arrow },
      { type: 'undo' },
      { type: 'complete', annotation: rect },
      { type: 'complete', annotation: text },
      { type: 'undo' },
      { type: 'eraseAll' },
    );
    expect(erased).toEqual(emptyHistory);
  });

  it('applies changes that follow each other within one event to the current list', () => {
    const state = run(
      { type: 'complete', annotation: arrow },
      { type: 'complete', annotation: rect },
      { type: 'delete', id: 'a' },
      { type: 'delete', id: 'b' },
    );
    expect(state.annotations).toEqual([]);
    expect(state.undo.map(ids)).toEqual([[], ['a@10,10'], ['a@10,10', 'b@50,50'], ['b@50,50']]);
  });
});
