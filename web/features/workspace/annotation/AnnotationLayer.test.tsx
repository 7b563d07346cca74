import { fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useReducer, useRef, useState } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import AnnotationLayer from './AnnotationLayer';
import { annotationHistory, emptyHistory } from './annotationHistory';
import {
  AnnotationTool,
  type Annotation,
  type AnnotationChange,
  type NewAnnotation,
} from './annotationTypes';

// The shown image lies at (100, 50) on the page, 800 by 400 pixels.
const box = { left: 100, top: 50, width: 800, height: 400 };
const page = { ...box, right: 900, bottom: 450, x: 100, y: 50 };

/** The page coordinates of a point given in percent of the image. */
const at = (x: number, y: number) => ({
  clientX: box.left + (x / 100) * box.width,
  clientY: box.top + (y / 100) * box.height,
});

const arrow: Annotation = {
  id: 'arrow',
  type: AnnotationTool.ARROW,
  x: 10,
  y: 10,
  endX: 30,
  endY: 20,
  color: '#ff0000',
  strokeWidth: 3,
};
const rectangle: Annotation = {
  id: 'rectangle',
  type: AnnotationTool.RECTANGLE,
  x: 50,
  y: 50,
  width: 20,
  height: 10,
  color: '#00ff00',
  strokeWidth: 3,
};
const note: Annotation = {
  id: 'note',
  type: AnnotationTool.TEXT,
  x: 5,
  y: 80,
  text: 'note',
  fontSize: 16,
  color: '#0000ff',
};

/**
 * Renders the layer over a measured wrapper, holding its marks in the
 * dialog's history and its tool in state, beside a few editable elements
 * that are not the layer's own.
 */
function renderLayer(initial: Annotation[], startTool = AnnotationTool.NONE) {
  const on = {
    complete: vi.fn<(annotation: NewAnnotation) => void>(),
    update: vi.fn<(id: string, change: AnnotationChange) => void>(),
    transform: vi.fn<(id: string, change: AnnotationChange) => void>(),
    delete: vi.fn<(id: string) => void>(),
    toolChange: vi.fn<(tool: AnnotationTool) => void>(),
  };
  let serial = 0;
  function Harness() {
    const wrapper = useRef<HTMLDivElement | null>(null);
    const [history, change] = useReducer(annotationHistory, {
      ...emptyHistory,
      annotations: initial,
    });
    const [tool, setTool] = useState(startTool);
    return (
      <div>
        {[AnnotationTool.NONE, AnnotationTool.ARROW].map((choice) => (
          <button key={choice} onClick={() => setTool(choice)}>
            {choice}
          </button>
        ))}
        <input aria-label="Elsewhere" />
        <textarea aria-label="Notes" />
        <select aria-label="Choice">
          <option>one</option>
        </select>
        <div aria-label="Rich" contentEditable suppressContentEditableWarning />
        <div ref={wrapper}>
          <AnnotationLayer
            annotations={history.annotations}
            containerRef={wrapper}
            tool={tool}
            onToolChange={(next) => {
              on.toolChange(next);
              setTool(next);
            }}
            color="#ffff00"
            strokeWidth={5}
            onAnnotationComplete={(annotation) => {
              on.complete(annotation);
              change({ type: 'complete', annotation: { ...annotation, id: `new-${++serial}` } });
            }}
            onAnnotationUpdate={(id, fields) => {
              on.update(id, fields);
              change({ type: 'update', id, change: fields });
            }}
            onAnnotationTransform={(id, fields) => {
              on.transform(id, fields);
              change({ type: 'transform', id, change: fields });
            }}
            onAnnotationDelete={(id) => {
              on.delete(id);
              change({ type: 'delete', id });
            }}
          />
        </div>
      </div>
    );
  }
  render(<Harness />);
  return { on, surface: screen.getByTestId('annotation-surface') };
}

/** A change with its numbers rounded, so percent arithmetic compares exactly. */
const rounded = (change: AnnotationChange | undefined) =>
  change &&
  Object.fromEntries(
    Object.entries(change).map(([key, value]) => [
      key,
      typeof value === 'number' ? Number(value.toFixed(6)) : value,
    ]),
  );

const shapeCount = (surface: HTMLElement) => surface.querySelectorAll('.annotation-shape').length;

beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(
    () => ({ ...page, toJSON: () => page }) as DOMRect,
  );
});

describe('drawing on the annotation layer', () => {
  /** A mark in the layer's colour and line width. */
  const drawnWith = (fields: Omit<NewAnnotation, 'color'>): NewAnnotation => ({
    ...fields,
    color: '#ffff00',
    strokeWidth: 5,
  });
  const cases: {
    name: string;
    tool: AnnotationTool;
    from: [number, number];
    path: [number, number][];
    /** Where the button is released; null for leaving the surface instead. */
    release: [number, number] | null;
    button?: number;
    /** The press's click count; 2 for the second press of a double-click. */
    detail?: number;
    drawn: NewAnnotation | null;
  }[] = [
    {
      name: 'an arrow from the press to the release',
      tool: AnnotationTool.ARROW,
      from: [10, 10],
      path: [[25, 20]],
      release: [40, 30],
      drawn: drawnWith({ type: AnnotationTool.ARROW, x: 10, y: 10, endX: 40, endY: 30 }),
    },
    {
      name: 'a rectangle dragged up and left, with a negative extent',
      tool: AnnotationTool.RECTANGLE,
      from: [50, 50],
      path: [[30, 40]],
      release: [20, 30],
      drawn: drawnWith({ type: AnnotationTool.RECTANGLE, x: 50, y: 50, width: -30, height: -20 }),
    },
    {
      name: 'a rectangle ended by leaving the surface, at the last point seen',
      tool: AnnotationTool.RECTANGLE,
      from: [10, 20],
      path: [
        [30, 30],
        [60, 70],
      ],
      release: null,
      drawn: drawnWith({ type: AnnotationTool.RECTANGLE, x: 10, y: 20, width: 50, height: 50 }),
    },
    {
      name: 'nothing for a rectangle under one percent wide',
      tool: AnnotationTool.RECTANGLE,
      from: [50, 50],
      path: [[50.5, 60]],
      release: [50.5, 60],
      drawn: null,
    },
    {
      name: 'nothing for an arrow under one percent long',
      tool: AnnotationTool.ARROW,
      from: [50, 50],
      path: [[50.5, 50.5]],
      release: [50.5, 50.5],
      drawn: null,
    },
    {
      name: 'nothing for a drag with the right button',
      tool: AnnotationTool.RECTANGLE,
      from: [10, 10],
      path: [[40, 40]],
      release: [40, 40],
      button: 2,
      drawn: null,
    },
    {
      name: 'nothing for the second press of a double-click',
      tool: AnnotationTool.RECTANGLE,
      from: [10, 10],
      path: [[40, 40]],
      release: [40, 40],
      detail: 2,
      drawn: null,
    },
  ];

  it.each(cases)('draws $name', ({ tool, from, path, release, button = 0, detail = 1, drawn }) => {
    const { on, surface } = renderLayer([], tool);
    fireEvent.mouseDown(surface, { ...at(...from), button, detail });
    for (const point of path) fireEvent.mouseMove(surface, at(...point));
    // The draft follows the pointer before the release.
    expect(shapeCount(surface)).toBe(button === 0 && detail === 1 ? 1 : 0);
    if (release) fireEvent.mouseUp(surface, at(...release));
    else fireEvent.mouseLeave(surface);

    expect(on.complete.mock.calls.map(([annotation]) => rounded(annotation))).toEqual(
      drawn ? [drawn] : [],
    );
    // A drawn mark hands back to the select tool; a dropped one keeps the tool.
    expect(on.toolChange.mock.calls).toEqual(drawn ? [[AnnotationTool.NONE]] : []);
    expect(shapeCount(surface)).toBe(drawn ? 1 : 0);
  });

  it('takes presses only while a drawing tool is chosen, and draws in pixels of the image', () => {
    const { surface } = renderLayer([rectangle], AnnotationTool.ARROW);
    expect(surface.style.pointerEvents).toBe('all');
    fireEvent.click(screen.getByRole('button', { name: AnnotationTool.NONE }));
    expect(surface.style.pointerEvents).toBe('none');
    // A rectangle's x, y, width and height are pixels of the shown image.
    const rect = surface.querySelector('rect')!;
    expect(['x', 'y', 'width', 'height'].map((name) => rect.getAttribute(name))).toEqual([
      '400',
      '200',
      '160',
      '40',
    ]);
  });
});

describe('selecting and moving marks', () => {
  const grips: Record<string, (surface: HTMLElement) => Element> = {
    arrow: (surface) => surface.querySelector('line')!,
    rectangle: (surface) => surface.querySelector('rect')!,
    note: () => document.querySelector('.annotation-text')!,
  };

  it.each([
    // Pressed inside the mark and moved by +10, +5 percent twice over.
    { mark: arrow, press: [20, 15], moved: { x: 30, y: 20, endX: 50, endY: 30 } },
    { mark: rectangle, press: [60, 55], moved: { x: 70, y: 60 } },
    { mark: note, press: [6, 81], moved: { x: 25, y: 90 } },
  ] as const)('moves the $mark.type by the pointer until the release', ({ mark, press, moved }) => {
    const { on, surface } = renderLayer([arrow, rectangle, note]);
    const grip = grips[mark.id]!(surface);
    fireEvent.mouseDown(grip, { ...at(press[0], press[1]), button: 0 });
    expect(grip.closest('.selected')).not.toBeNull();
    fireEvent.mouseMove(document, at(press[0] + 10, press[1] + 5));
    fireEvent.mouseMove(document, at(press[0] + 20, press[1] + 10));
    fireEvent.mouseUp(document);
    fireEvent.mouseMove(document, at(90, 90));

    expect(on.transform.mock.calls.map(([id]) => id)).toEqual([mark.id, mark.id]);
    expect(rounded(on.transform.mock.calls[1]![1])).toEqual(moved);
    expect(on.update).not.toHaveBeenCalled();
  });

  it('draws over a mark instead of moving it while a drawing tool is chosen', () => {
    const { on, surface } = renderLayer([rectangle], AnnotationTool.RECTANGLE);
    const rect = surface.querySelector('rect')!;
    fireEvent.mouseDown(rect, { ...at(60, 55), button: 0, detail: 1 });
    fireEvent.mouseMove(document, at(80, 80));
    expect(on.transform).not.toHaveBeenCalled();
    expect(rect.closest('.selected')).toBeNull();
  });

  it.each([
    {
      mark: rectangle,
      handle: 'rect-bottom-right',
      to: at(80, 70),
      change: { x: 50, y: 50, width: 30, height: 20 },
    },
    // A corner stays inside the image.
    {
      mark: rectangle,
      handle: 'rect-top-left',
      to: at(-5, 40),
      change: { x: 0, y: 40, width: 70, height: 20 },
    },
    { mark: arrow, handle: 'arrow-start', to: at(0, 5), change: { x: 0, y: 5 } },
    { mark: arrow, handle: 'arrow-end', to: at(50, 60), change: { endX: 50, endY: 60 } },
    // 100 pixels down on a 400 pixel image in a 768 pixel window.
    {
      mark: note,
      handle: 'text-resize',
      to: { clientX: 0, clientY: 400 },
      change: { fontSize: 54 },
    },
  ])('reshapes a selected $mark.type by its $handle handle', ({ mark, handle, to, change }) => {
    const { on, surface } = renderLayer([arrow, rectangle, note]);
    const grip = grips[mark.id]!(surface);
    fireEvent.mouseDown(grip, { ...at(mark.x, mark.y), button: 0 });
    fireEvent.mouseUp(document);
    const knob = document.querySelector(`[data-handle="${handle}"]`)!;
    fireEvent.mouseDown(knob, { clientX: 0, clientY: 300, button: 0 });
    fireEvent.mouseMove(document, to);
    if (handle === 'text-resize')
      expect(document.querySelector('.annotation-text-size')).toHaveTextContent('54px');
    fireEvent.mouseUp(document);

    expect(rounded(on.transform.mock.lastCall![1])).toEqual(change);
    expect(document.querySelector('.annotation-text-size')).toBeNull();
  });
});

describe('deleting the selected mark from the keyboard', () => {
  const targets: Record<string, () => HTMLElement> = {
    'the page': () => document.body,
    'an input': () => screen.getByRole('textbox', { name: 'Elsewhere' }),
    'a text area': () => screen.getByRole('textbox', { name: 'Notes' }),
    'a select': () => screen.getByRole('combobox', { name: 'Choice' }),
    'an editable element': () => {
      const rich = screen.getByLabelText('Rich');
      // jsdom does not derive it from the attribute.
      Object.defineProperty(rich, 'isContentEditable', { value: true });
      return rich;
    },
  };

  it.each([
    { key: 'Delete', where: 'the page', deletes: true },
    { key: 'Backspace', where: 'the page', deletes: true },
    { key: 'Enter', where: 'the page', deletes: false },
    { key: 'Backspace', where: 'an input', deletes: false },
    { key: 'Delete', where: 'a text area', deletes: false },
    { key: 'Backspace', where: 'a select', deletes: false },
    { key: 'Backspace', where: 'an editable element', deletes: false },
  ])('$key in $where deletes the selected mark: $deletes', ({ key, where, deletes }) => {
    const { on, surface } = renderLayer([arrow, rectangle]);
    fireEvent.mouseDown(surface.querySelector('rect')!, { ...at(60, 55), button: 0 });
    fireEvent.mouseUp(document);
    fireEvent.keyDown(targets[where]!(), { key });

    expect(on.delete.mock.calls).toEqual(deletes ? [['rectangle']] : []);
    expect(surface.querySelectorAll('.annotation-handle')).toHaveLength(deletes ? 0 : 4);
    // A delete also ends the selection: a further Delete on the page deletes
    // the mark still selected, or nothing.
    fireEvent.keyDown(document.body, { key: 'Delete' });
    expect(on.delete.mock.calls).toEqual([['rectangle']]);
  });

  it('deletes nothing while no mark is selected', () => {
    const { on } = renderLayer([arrow]);
    fireEvent.keyDown(document.body, { key: 'Delete' });
    expect(on.delete).not.toHaveBeenCalled();
  });
});

describe('the text field', () => {
  /** Keys that reach the window, where the dialog and the delete key listen. */
  function windowKeys() {
    const keys: string[] = [];
    const listen = (event: KeyboardEvent) => keys.push(event.key);
    window.addEventListener('keydown', listen);
    return { keys, stop: () => window.removeEventListener('keydown', listen) };
  }

  it.each([
    { typed: 'Hello', end: '{Enter}', placed: 'Hello', toolAfter: [AnnotationTool.NONE] },
    { typed: 'Hello', end: 'blur', placed: 'Hello', toolAfter: [AnnotationTool.NONE] },
    { typed: 'Hello', end: '{Escape}', placed: null, toolAfter: [AnnotationTool.NONE] },
    { typed: '', end: '{Enter}', placed: null, toolAfter: [AnnotationTool.NONE] },
    // A blank field that loses the focus stays open.
    { typed: '  ', end: 'blur', placed: null, toolAfter: [], stillOpen: true },
  ])(
    'a new text "$typed" ended by $end places $placed',
    async ({ typed, end, placed, toolAfter, stillOpen = false }) => {
      const user = userEvent.setup();
      const { on, surface } = renderLayer([], AnnotationTool.TEXT);
      await user.pointer({ keys: '[MouseLeft]', target: surface, coords: at(20, 30) });
      const field = screen.getByRole('textbox', { name: 'New text' });
      // The press that opened it does not take the focus away.
      expect(field).toHaveFocus();
      expect([field.style.left, field.style.top]).toEqual(['160px', '120px']);

      const heard = windowKeys();
      if (typed) await user.keyboard(typed);
      if (end === 'blur') await user.click(screen.getByRole('textbox', { name: 'Elsewhere' }));
      else await user.keyboard(end);
      heard.stop();

      expect(on.complete.mock.calls).toEqual(
        placed
          ? [
              [
                {
                  type: AnnotationTool.TEXT,
                  x: 20,
                  y: 30,
                  text: placed,
                  fontSize: 16,
                  color: '#ffff00',
                },
              ],
            ]
          : [],
      );
      expect(on.toolChange.mock.calls).toEqual(toolAfter.map((tool) => [tool]));
      expect(screen.queryByRole('textbox', { name: 'New text' }) !== null).toBe(stillOpen);
      if (placed) expect(document.querySelector('.annotation-text')).toHaveTextContent(placed);
      // Keys typed into the field stay in it.
      expect(heard.keys).toEqual([]);
    },
  );

  it.each([
    { end: '{Enter}', shown: 'memo', updated: true },
    { end: 'blur', shown: 'memo', updated: true },
    { end: '{Escape}', shown: 'note', updated: false },
  ])('editing a text by a double-click, ended by $end, shows "$shown"', async (row) => {
    const user = userEvent.setup();
    const { on } = renderLayer([note]);
    await user.dblClick(document.querySelector('.annotation-text')!);
    const field = screen.getByRole('textbox', { name: 'Edit text' });
    expect(field).toHaveFocus();
    expect(field).toHaveValue('note');
    await user.clear(field);
    await user.type(field, 'memo');
    if (row.end === 'blur') await user.click(screen.getByRole('textbox', { name: 'Elsewhere' }));
    else await user.keyboard(row.end);

    expect(on.update.mock.calls).toEqual(row.updated ? [['note', { text: 'memo' }]] : []);
    expect(on.complete).not.toHaveBeenCalled();
    expect(on.toolChange).not.toHaveBeenCalled();
    expect(screen.queryByRole('textbox', { name: 'Edit text' })).toBeNull();
    expect(document.querySelector('.annotation-text')).toHaveTextContent(row.shown);
  });

  it('opens a new text where the blank surface is double-clicked, choosing the text tool', () => {
    const { on, surface } = renderLayer([arrow]);
    fireEvent.doubleClick(surface, at(70, 10));
    const field = screen.getByRole('textbox', { name: 'New text' });
    expect([field.style.left, field.style.top]).toEqual(['560px', '40px']);
    expect(on.toolChange.mock.calls).toEqual([[AnnotationTool.TEXT]]);
  });

  it.each([
    { typed: '', closes: true },
    { typed: 'Hi', closes: false },
  ])('a new text field holding "$typed" closes on another tool: $closes', ({ typed, closes }) => {
    const { on, surface } = renderLayer([], AnnotationTool.TEXT);
    fireEvent.mouseDown(surface, { ...at(20, 30), button: 0, detail: 1 });
    fireEvent.change(screen.getByRole('textbox', { name: 'New text' }), {
      target: { value: typed },
    });
    fireEvent.click(screen.getByRole('button', { name: AnnotationTool.ARROW }));
    expect(screen.queryByRole('textbox', { name: 'New text' }) === null).toBe(closes);
    expect(on.complete).not.toHaveBeenCalled();
  });
});
