import { describe, expect, it } from 'vitest';
import {
  arrowHead,
  dragRectangleCorner,
  hitsAnnotation,
  rectangleBox,
  resizedFontSize,
} from './annotationGeometry';
import { AnnotationTool, type Annotation } from './annotationTypes';
import { drawAnnotations } from './flattenScreenshot';

const box = { left: 0, top: 0, width: 1000, height: 500 };
const rect = (x: number, y: number, width: number, height: number): Annotation => ({
  id: 'r',
  type: AnnotationTool.RECTANGLE,
  x,
  y,
  width,
  height,
  color: '#00ff00',
  strokeWidth: 3,
});

describe('annotation geometry', () => {
  it('treats a rectangle dragged up and to the left as the box between its corners', () => {
    expect(rectangleBox(rect(60, 70, -40, -50))).toEqual({
      left: 20,
      top: 20,
      right: 60,
      bottom: 70,
    });
    expect(hitsAnnotation(rect(60, 70, -40, -50), { x: 300, y: 200 }, box)).toBe(true);
    expect(hitsAnnotation(rect(60, 70, -40, -50), { x: 650, y: 200 }, box)).toBe(false);
  });

  it('stops a dragged corner at the image edge and 0.1 short of the opposite edge', () => {
    const shape = rect(60, 70, -40, -50);
    expect(dragRectangleCorner(shape, 'rect-top-left', { x: -30, y: 90 })).toEqual({
      x: 0,
      y: 69.9,
      width: 60,
      height: expect.closeTo(0.1, 6),
    });
    expect(dragRectangleCorner(shape, 'rect-bottom-right', { x: 140, y: 10 })).toEqual({
      x: 20,
      y: 20,
      width: 80,
      height: expect.closeTo(0.1, 6),
    });
  });

  it.each([
    [16, 100, 500, 800, 48],
    [16, 10_000, 500, 800, 72],
    [16, -10_000, 500, 800, 8],
    [16, 12.5, 0, 800, 19],
  ])(
    'resizes a %i px text dragged %i px to the size %#',
    (start, travel, boxHeight, windowHeight, size) => {
      expect(resizedFontSize(start, travel, boxHeight, windowHeight)).toBe(size);
    },
  );

  it('hits an arrow within 15 px of its shaft and a text inside its padded box', () => {
    const arrow: Annotation = {
      id: 'a',
      type: AnnotationTool.ARROW,
      x: 10,
      y: 10,
      endX: 50,
      endY: 10,
      color: '#f00',
    };
    expect(hitsAnnotation(arrow, { x: 300, y: 64 }, box)).toBe(true);
    expect(hitsAnnotation(arrow, { x: 300, y: 66 }, box)).toBe(false);
    const text: Annotation = {
      id: 't',
      type: AnnotationTool.TEXT,
      x: 10,
      y: 10,
      text: 'ab',
      fontSize: 20,
      color: '#f00',
    };
    // Two characters are narrower than the 50 px minimum: the box runs 90 … 160 across, 40 … 90 down.
    expect(hitsAnnotation(text, { x: 159, y: 89 }, box)).toBe(true);
    expect(hitsAnnotation(text, { x: 161, y: 60 }, box)).toBe(false);
  });

  it('places the arrow head 15 px back at 30 degrees either side', () => {
    const [left, right] = arrowHead(0, 0, 100, 0, 15);
    expect(left[0]).toBeCloseTo(100 - 15 * Math.cos(Math.PI / 6));
    expect(left[1]).toBeCloseTo(15 * Math.sin(Math.PI / 6));
    expect(right[1]).toBeCloseTo(-15 * Math.sin(Math.PI / 6));
  });
});

describe('flattening', () => {
  it('scales lines and fonts from the shown to the natural size and skips empty texts', () => {
    const calls: unknown[][] = [];
    const context = new Proxy(
      {},
      {
        get:
          (_target, key) =>
          (...args: unknown[]) =>
            calls.push([key, ...args]),
        set: (_target, key, value) => {
          calls.push([`${String(key)}=`, value]);
          return true;
        },
      },
    ) as unknown as CanvasRenderingContext2D;
    drawAnnotations(
      context,
      [
        rect(60, 70, -40, -50),
        {
          id: 't',
          type: AnnotationTool.TEXT,
          x: 10,
          y: 50,
          text: 'Note',
          fontSize: 16,
          color: '#0000ff',
        },
        {
          id: 'e',
          type: AnnotationTool.TEXT,
          x: 10,
          y: 50,
          text: '',
          fontSize: 16,
          color: '#0000ff',
        },
      ],
      3840,
      1920,
      2,
    );
    expect(calls).toContainEqual(['strokeRect', 768, 384, 1536, 960]);
    expect(calls).toContainEqual(['lineWidth=', 6]);
    expect(calls).toContainEqual(['font=', '32px Arial, sans-serif']);
    expect(calls).toContainEqual(['fillText', 'Note', 384 + 16, 960 + 8 + 0.8 * 32]);
    expect(calls.filter(([key]) => key === 'fillText')).toHaveLength(1);
  });
});
