import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { drawCalls, fillCounts, installFakeCanvas } from '../../../test/fakeCanvas';
import { FloatingAgentsCanvas } from './FloatingAgentsCanvas';
import { createMascots, moveMascot, type Mascot } from './mascots';
import { SpaceCanvas } from './SpaceCanvas';
import { createStars, driftStar, paintStarField, type Star } from './starField';

/** Animation frames that run only when the test says so. */
function installFrames() {
  let next = 1;
  const pending = new Map<number, FrameRequestCallback>();
  vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => {
    pending.set(next, callback);
    return next++;
  });
  vi.spyOn(window, 'cancelAnimationFrame').mockImplementation((handle) => {
    pending.delete(handle);
  });
  return {
    pendingCount: () => pending.size,
    run() {
      const callbacks = [...pending.values()];
      pending.clear();
      act(() => callbacks.forEach((callback) => callback(performance.now())));
    },
  };
}

let visibility: DocumentVisibilityState = 'visible';
function setVisibility(state: DocumentVisibilityState) {
  visibility = state;
  act(() => {
    document.dispatchEvent(new Event('visibilitychange'));
  });
}

/** A reduced-motion preference the test can change. */
function installMotionPreference(reduced: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    matches: reduced,
    media: '(prefers-reduced-motion: reduce)',
    addEventListener: (_type: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_type: string, listener: () => void) => listeners.delete(listener),
  };
  vi.spyOn(window, 'matchMedia').mockImplementation(
    (media) =>
      (media.includes('reduced-motion') ? query : { matches: false, media }) as MediaQueryList,
  );
  return {
    listenerCount: () => listeners.size,
    set(value: boolean) {
      query.matches = value;
      act(() => listeners.forEach((listener) => listener()));
    },
  };
}

/** Images that have loaded at once, or never, as the test asks. */
function installImages(loaded: boolean) {
  class LoadedImage {
    src = '';
    complete = loaded;
    naturalWidth = loaded ? 2048 : 0;
    naturalHeight = loaded ? 2048 : 0;
    addEventListener() {}
    removeEventListener() {}
  }
  vi.stubGlobal('Image', LoadedImage);
}

beforeEach(() => {
  visibility = 'visible';
  vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
  installFakeCanvas();
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: 1280 });
  Object.defineProperty(window, 'innerHeight', { configurable: true, value: 800 });
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('star field', () => {
  it('brings a star that drifts out at the bottom back in at the top, twice its size above it', () => {
    const star: Star = {
      x: 50,
      y: 100 + 2 * 1.5 + 0.05,
      size: 1.5,
      angle: Math.PI / 2,
      speed: 0.1,
      brightness: 1,
      twinkleSpeed: 0.02,
      twinklePhase: 0,
    };
    driftStar(star, 200, 100);
    expect(star.y).toBe(-3);
    expect(star.x).toBeCloseTo(50, 9);
  });

  it.each([
    ['left', { x: -3.2, angle: Math.PI }, { x: 203 }],
    ['right', { x: 203.2, angle: 0 }, { x: -3 }],
    ['top', { y: -3.2, angle: -Math.PI / 2 }, { y: 103 }],
  ])('wraps a star past the %s edge to the opposite one', (_edge, start, end) => {
    const star: Star = {
      x: 50,
      y: 50,
      size: 1.5,
      speed: 0.1,
      brightness: 1,
      twinkleSpeed: 0.02,
      twinklePhase: 0,
      ...start,
    };
    driftStar(star, 200, 100);
    expect(star).toMatchObject(end);
  });

  it('makes 200 stars inside the field with sizes, speeds and brightness in their ranges', () => {
    const stars = createStars(200, 640, 480);
    expect(stars).toHaveLength(200);
    for (const star of stars) {
      expect(star.x).toBeGreaterThanOrEqual(0);
      expect(star.x).toBeLessThan(640);
      expect(star.size).toBeGreaterThanOrEqual(0.5);
      expect(star.size).toBeLessThan(2);
      expect(star.speed).toBeGreaterThanOrEqual(0.1);
      expect(star.speed).toBeLessThan(0.3);
      expect(star.brightness).toBeGreaterThanOrEqual(0.5);
      expect(star.twinkleSpeed).toBeLessThan(0.07);
    }
  });

  it('twinkles and moves each star only on a moving frame', () => {
    const canvas = document.createElement('canvas');
    const context = canvas.getContext('2d')!;
    const stars = createStars(3, 100, 100);
    const before = stars.map((star) => ({ ...star }));
    paintStarField(context, stars, 100, 100, false);
    expect(stars).toEqual(before);
    paintStarField(context, stars, 100, 100, true);
    stars.forEach((star, i) => {
      expect(star.twinklePhase).toBeCloseTo(before[i]!.twinklePhase + before[i]!.twinkleSpeed, 9);
      expect(star.x).not.toBe(before[i]!.x);
    });
  });
});

describe('SpaceCanvas', () => {
  it('fills the window, animates while shown, stops while hidden and lets go of everything on unmount', () => {
    installMotionPreference(false);
    const frames = installFrames();
    const added = vi.spyOn(window, 'addEventListener') as unknown as ReturnType<typeof vi.fn>;
    const removed = vi.spyOn(window, 'removeEventListener') as unknown as ReturnType<typeof vi.fn>;
    const { container, unmount } = render(<SpaceCanvas />);
    const box = container.querySelector('.space-canvas-container');
    const canvas = box?.querySelector('canvas.space-canvas') as HTMLCanvasElement;
    expect(box?.querySelector('.space-overlay')).not.toBeNull();
    expect([canvas.width, canvas.height]).toEqual([1280, 800]);
    expect(frames.pendingCount()).toBe(1);
    frames.run();
    expect(frames.pendingCount()).toBe(1);
    expect(fillCounts.get(canvas)).toBe(1 + 2 * 200);

    setVisibility('hidden');
    expect(frames.pendingCount()).toBe(0);
    setVisibility('visible');
    expect(frames.pendingCount()).toBe(1);

    Object.defineProperty(window, 'innerWidth', { configurable: true, value: 600 });
    act(() => {
      window.dispatchEvent(new Event('resize'));
    });
    expect(canvas.width).toBe(600);

    unmount();
    expect(frames.pendingCount()).toBe(0);
    const resize = added.mock.calls.find(([type]) => type === 'resize')?.[1];
    expect(
      removed.mock.calls.some(([type, listener]) => type === 'resize' && listener === resize),
    ).toBe(true);
    setVisibility('hidden');
    setVisibility('visible');
    expect(frames.pendingCount()).toBe(0);
  });

  it('draws one still field instead of moving while the user asks for reduced motion', () => {
    const motion = installMotionPreference(true);
    const frames = installFrames();
    const { container, unmount } = render(<SpaceCanvas />);
    expect(frames.pendingCount()).toBe(0);
    const canvas = container.querySelector('canvas') as HTMLCanvasElement;
    // The trail fill and a glow and a core for each of the 200 stars.
    expect(fillCounts.get(canvas)).toBe(1 + 2 * 200);
    motion.set(false);
    expect(frames.pendingCount()).toBe(1);
    motion.set(true);
    expect(frames.pendingCount()).toBe(0);
    unmount();
    expect(motion.listenerCount()).toBe(0);
  });

  it('stays blank without a drawing context', () => {
    installFakeCanvas({ unavailable: true });
    const frames = installFrames();
    render(<SpaceCanvas />);
    expect(frames.pendingCount()).toBe(0);
  });
});

describe('mascots', () => {
  const image = {} as HTMLImageElement;

  it('pushes a mascot at the right edge back inside with 80 % of its horizontal speed, reversed', () => {
    const mascot: Mascot = { x: 730, y: 100, vx: 2, vy: 0, image, size: 64 };
    moveMascot(mascot, 794, 600, () => 0.5);
    expect(mascot.x).toBe(730);
    expect(mascot.vx).toBeCloseTo(-1.6, 9);
    expect(mascot.vy).toBe(0);
  });

  it('never lets a mascot go faster than 3 a frame', () => {
    const mascot: Mascot = { x: 100, y: 100, vx: 3, vy: 3, image, size: 64 };
    moveMascot(mascot, 1000, 1000, () => 1);
    expect(Math.hypot(mascot.vx, mascot.vy)).toBeCloseTo(3, 9);
  });

  it.each([
    [768, 2, 48, 1.5],
    [769, 3, 64, 2],
  ])('a window %i px wide flies %i mascots of %i px', (width, count, size, push) => {
    const mascots = createMascots([image, image, image], width, 600, width, () => 1);
    expect(mascots).toHaveLength(count);
    expect(mascots.every((mascot) => mascot.size === size)).toBe(true);
    expect(mascots[0]!.vx).toBeCloseTo(0.5 * push, 9);
  });
});

describe('FloatingAgentsCanvas', () => {
  it.each([
    [768, 2, 48],
    [769, 3, 64],
  ])('at %i px wide draws %i mascots of %i px each frame', (width, count, size) => {
    installMotionPreference(false);
    installImages(true);
    Object.defineProperty(window, 'innerWidth', { configurable: true, value: width });
    const frames = installFrames();
    const { container, unmount } = render(<FloatingAgentsCanvas />);
    const canvas = container.querySelector('canvas.floating-agents-canvas') as HTMLCanvasElement;
    expect(canvas).toHaveAttribute('aria-hidden', 'true');
    frames.run();
    const calls = drawCalls.get(canvas) ?? [];
    expect(calls).toHaveLength(count);
    expect(calls.every((call) => call[3] === size && call[4] === size)).toBe(true);
    unmount();
    expect(frames.pendingCount()).toBe(0);
  });

  it('keeps the canvas empty while an image has not loaded', () => {
    installMotionPreference(false);
    installImages(false);
    const frames = installFrames();
    const { container } = render(<FloatingAgentsCanvas />);
    expect(frames.pendingCount()).toBe(0);
    expect(drawCalls.get(container.querySelector('canvas')!)).toBeUndefined();
  });

  it('shows the mascots standing still while the user asks for reduced motion', () => {
    installMotionPreference(true);
    installImages(true);
    const frames = installFrames();
    const { container } = render(<FloatingAgentsCanvas />);
    expect(frames.pendingCount()).toBe(0);
    expect(drawCalls.get(container.querySelector('canvas')!)).toHaveLength(3);
  });
});
