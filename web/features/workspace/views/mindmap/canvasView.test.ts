import { describe, expect, it } from 'vitest';
import { canvasInView, centredViewport } from './canvasView';

describe('the canvas in view', () => {
  it.each([0.1, 0.4, 1, 1.6, 2])(
    'keeps the middle of a 1600 × 1000 box at zoom %d where it is at zoom 1',
    (zoom) => {
      const viewport = centredViewport(1600, 1000, zoom);
      // The canvas point shown in the middle of the box.
      expect((800 - viewport.x) / zoom).toBeCloseTo(800);
      expect((500 - viewport.y) / zoom).toBeCloseTo(500);
      const shown = canvasInView(1600, 1000, viewport)!;
      expect(shown.x + shown.width / 2).toBeCloseTo(800);
      expect(shown.y + shown.height / 2).toBeCloseTo(500);
      expect(shown.width).toBeCloseTo(1600 / zoom);
    },
  );

  it('is nothing while the box has no size', () => {
    expect(canvasInView(0, 1000, { x: 0, y: 0, zoom: 1 })).toBeNull();
    expect(canvasInView(1600, 0, { x: 0, y: 0, zoom: 1 })).toBeNull();
  });
});
