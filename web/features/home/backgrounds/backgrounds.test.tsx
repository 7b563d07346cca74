import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCanvas } from '../../../test/fakeCanvas';
import { FloatingAgentsCanvas } from './FloatingAgentsCanvas';
import { createMascots, moveMascot, type Mascot } from './mascots';
import { SpaceCanvas } from './SpaceCanvas';
import { mascotPath } from './mascotPath';
import { createStars, driftStar, starAlpha, type Star } from './starField';
import { framesPerSecond, starAt, starStretch } from './starMotion';
import { clockTick, forgetMotionPace, mascotTick, starTick } from '../motion';
import { hostBridgeProperty } from '../../../shared/host/isDesktopHost';
import { openRegions, regionsAt, ticksPerStarStep } from './starCanvas';

const host = window as unknown as Record<string, unknown>;

/** The page drawn with a graphics processor (`display`) or painted in software (`steps`). */
function drawnAt(pace: 'display' | 'steps') {
  host[hostBridgeProperty] = {
    invoke: () => Promise.resolve(null),
    graphics: pace === 'display' ? 'hardware' : 'software',
  };
  forgetMotionPace();
}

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

beforeEach(() => {
  visibility = 'visible';
  vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
  installFakeCanvas();
  drawnAt('display');
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: 1280 });
  Object.defineProperty(window, 'innerHeight', { configurable: true, value: 800 });
});

afterEach(() => {
  delete host[hostBridgeProperty];
  forgetMotionPace();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  Reflect.deleteProperty(Element.prototype, 'animate');
  setTimeline(undefined);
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

  /** How far apart two places on a wrapping axis of `span` px are. */
  const apart = (a: number, b: number, span: number) => {
    const d = Math.abs(a - b) % span;
    return Math.min(d, span - d);
  };

  it('drifts each star along the same wrapping way the frame-by-frame drift takes', () => {
    const stars = createStars(20, 200, 100);
    for (const star of stars) {
      const reach = star.size * 2;
      const stepping = { ...star };
      // A wrap by whole frames drops what the last step went past the edge: at most a step each time.
      let wraps = 0;
      const slack = () => star.speed * wraps + 1e-6;
      // Long enough for every star to cross the field at least once.
      for (let frame = 1; frame <= 3000; frame++) {
        const before = { x: stepping.x, y: stepping.y };
        driftStar(stepping, 200, 100);
        if (Math.hypot(stepping.x - before.x, stepping.y - before.y) > 1) wraps++;
        if (frame % 250 !== 0) continue;
        const there = starAt(star, 200, 100, (frame * 1000) / framesPerSecond);
        expect(apart(there.x, stepping.x, 200 + 2 * reach)).toBeLessThanOrEqual(slack());
        expect(apart(there.y, stepping.y, 100 + 2 * reach)).toBeLessThanOrEqual(slack());
      }
      expect(wraps).toBeGreaterThan(0);
    }
  });

  const placed = (transform: unknown) => {
    const [, x, y] = /translate\((-?[\d.]+)px, (-?[\d.]+)px\)/.exec(String(transform)) ?? [];
    return { x: Number(x), y: Number(y) };
  };

  it("hands a stretch of a star's way to one element as keyframes, jumping at each wrap, and leaves the star where it ends", () => {
    // Fast enough to cross the 200 px field about three times in 30 s, slantwise.
    const start: Star = { ...createStars(1, 200, 100)[0]!, angle: 0.3, speed: 0.3 };
    const star = { ...start };
    const { keyframes, duration } = starStretch(star, 200, 100, 30_000);
    expect(duration).toBe(30_000);
    const offsets = keyframes.map((k) => Number(k.offset));
    expect(offsets).toEqual([...offsets].sort((a, b) => a - b));
    const moves = keyframes.filter((k) => k.transform !== undefined);
    let jumps = 0;
    for (let i = 0; i < moves.length; i++) {
      const here = placed(moves[i]!.transform);
      const next = moves[i + 1];
      if (next && next.offset === moves[i]!.offset) {
        // A wrap: from the far edge to just outside the near one, on one axis.
        const there = placed(next.transform);
        expect(Math.abs(there.x - here.x) + Math.abs(there.y - here.y)).toBeGreaterThan(100);
        jumps++;
        i++;
        continue;
      }
      const expected = starAt(start, 200, 100, Number(moves[i]!.offset) * duration);
      expect(here.x).toBeCloseTo(expected.x, 1);
      expect(here.y).toBeCloseTo(expected.y, 1);
    }
    expect(jumps).toBeGreaterThanOrEqual(3);
    const end = starAt(start, 200, 100, duration);
    expect(star.x).toBeCloseTo(end.x, 9);
    expect(star.twinklePhase).toBeCloseTo(end.twinklePhase, 9);
  });

  it('twinkles each star between 40 % and all of its brightness, from its own phase', () => {
    const start = createStars(1, 10, 10)[0]!;
    const { keyframes } = starStretch({ ...start }, 10, 10, 30_000);
    const opacities = keyframes
      .filter((k) => k.opacity !== undefined)
      .map((k) => Number(k.opacity));
    expect(opacities[0]).toBeCloseTo(starAlpha(start), 9);
    // Twelve steps a period at the frame rate's pace, for the whole stretch.
    const period = (2 * Math.PI) / (start.twinkleSpeed * framesPerSecond);
    expect(opacities.length).toBeGreaterThanOrEqual(Math.floor((30 / period) * 12));
    expect(Math.max(...opacities)).toBeCloseTo(start.brightness, 1);
    expect(Math.min(...opacities)).toBeCloseTo(start.brightness * 0.4, 1);
    expect(Math.max(...opacities)).toBeLessThanOrEqual(start.brightness + 1e-9);
  });
});

/** The document's timeline standing at `now` ms (jsdom has none). */
function setTimeline(now: number | undefined) {
  Object.defineProperty(document, 'timeline', {
    configurable: true,
    value: now === undefined ? undefined : { currentTime: now },
  });
}

/** Whether every animation moves at the display's rate, its length and start on the page's grid of ticks. */
const onTheGrid = (
  made: { options: KeyframeAnimationOptions; animation: Animation }[],
  tick: number,
) =>
  made.every(
    ({ options, animation }) =>
      options.easing === 'linear' &&
      Number(options.duration) % tick === 0 &&
      Math.abs(Number(animation.startTime) % tick) === 0,
  );

/** Element.animate as a recorder: what was animated, and whether it plays. */
function installAnimations() {
  const made: {
    target: Element;
    keyframes: Keyframe[];
    options: KeyframeAnimationOptions;
    state: string;
    replays: Keyframe[][];
    animation: Animation;
  }[] = [];
  const animate = vi.fn(function (
    this: Element,
    keyframes: Keyframe[] | PropertyIndexedKeyframes | null,
    options?: number | KeyframeAnimationOptions,
  ) {
    const entry = {
      target: this,
      keyframes: keyframes as Keyframe[],
      options: options as KeyframeAnimationOptions,
      state: 'running',
      /** Keyframes given to the animation's effect after it was made. */
      replays: [] as Keyframe[][],
      animation: null as unknown as Animation,
    };
    entry.animation = {
      currentTime: 0,
      startTime: null,
      onfinish: null as ((this: Animation, event: AnimationPlaybackEvent) => unknown) | null,
      effect: {
        setKeyframes: (next: Keyframe[]) => void entry.replays.push(next),
        updateTiming: (timing: OptionalEffectTiming) => Object.assign(entry.options, timing),
      },
      play: () => void (entry.state = 'running'),
      pause: () => void (entry.state = 'paused'),
      cancel: () => void (entry.state = 'cancelled'),
    } as unknown as Animation;
    made.push(entry);
    return entry.animation;
  });
  Object.defineProperty(Element.prototype, 'animate', { configurable: true, value: animate });
  return {
    made,
    states: () => new Set(made.map((entry) => entry.state)),
  };
}

describe('SpaceCanvas', () => {
  it('hands the 200 stars to the compositor, asks for no frames, and lets go of everything on unmount', () => {
    installMotionPreference(false);
    setTimeline(12_345.6);
    const frames = installFrames();
    const animations = installAnimations();
    const added = vi.spyOn(window, 'addEventListener') as unknown as ReturnType<typeof vi.fn>;
    const removed = vi.spyOn(window, 'removeEventListener') as unknown as ReturnType<typeof vi.fn>;
    const { container, unmount } = render(<SpaceCanvas />);
    const box = container.querySelector('.space-canvas-container');
    expect(box?.querySelector('canvas.space-canvas')).not.toBeNull();
    expect(box?.querySelector('.space-overlay')).not.toBeNull();
    expect(box?.querySelectorAll('.space-star')).toHaveLength(200);
    // Nothing runs on the page's thread frame by frame: one animation a star.
    expect(frames.pendingCount()).toBe(0);
    expect(animations.made).toHaveLength(200);
    expect(animations.made.every((entry) => entry.target.className === 'space-star')).toBe(true);
    // Every star changes in the same frames, a few times a second.
    expect(onTheGrid(animations.made, starTick)).toBe(true);

    // The next stretch of a star's way follows when one ends, from where it
    // ended, in the same animation: an engine may keep memory for every
    // animation ever made, so the field makes none after its first 200.
    const first = animations.made[0]!;
    const ended = first.keyframes.filter((k) => k.transform !== undefined).at(-1)!.transform;
    act(() =>
      first.animation.onfinish?.call(
        first.animation,
        new Event('finish') as AnimationPlaybackEvent,
      ),
    );
    expect(animations.made).toHaveLength(200);
    expect(first.replays).toHaveLength(1);
    expect(first.replays[0]![0]!.transform).toBe(ended);
    expect(first.state).toBe('running');
    expect(onTheGrid([first], starTick)).toBe(true);

    // A resize keeps the stars where they stand and drifts them on in the new field.
    Object.defineProperty(window, 'innerWidth', { configurable: true, value: 600 });
    act(() => {
      window.dispatchEvent(new Event('resize'));
    });
    expect(animations.made).toHaveLength(200);
    expect(animations.made.every((entry) => entry.replays.length >= 1)).toBe(true);
    expect(animations.states()).toEqual(new Set(['running']));

    unmount();
    expect(animations.made.every((entry) => entry.state === 'cancelled')).toBe(true);
    const resize = added.mock.calls.find(([type]) => type === 'resize')?.[1];
    expect(
      removed.mock.calls.some(([type, listener]) => type === 'resize' && listener === resize),
    ).toBe(true);
  });

  it('holds the field still while the user asks for reduced motion', () => {
    const motion = installMotionPreference(true);
    const animations = installAnimations();
    const { unmount } = render(<SpaceCanvas />);
    expect(animations.states()).toEqual(new Set(['paused']));
    motion.set(false);
    expect(animations.states()).toEqual(new Set(['running']));
    motion.set(true);
    expect(animations.states()).toEqual(new Set(['paused']));
    unmount();
    expect(motion.listenerCount()).toBe(0);
  });

  it('stays blank without a drawing context', () => {
    installFakeCanvas({ unavailable: true });
    const animations = installAnimations();
    const { container } = render(<SpaceCanvas />);
    expect(container.querySelectorAll('.space-star')).toHaveLength(0);
    expect(animations.made).toHaveLength(0);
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

describe('mascot paths', () => {
  it('follows the frame-by-frame wandering, with a keyframe at every bounce', () => {
    const image = {} as HTMLImageElement;
    const start: Mascot = { x: 700, y: 10, vx: 3, vy: -2, image, size: 64 };
    const path = mascotPath({ ...start }, 800, 600, 120, () => 0.5);
    const stepping = { ...start };
    const bounces: number[] = [];
    for (let frame = 1; frame <= 120; frame++) {
      const vx = stepping.vx;
      moveMascot(stepping, 800, 600, () => 0.5);
      expect(path.positions[frame]).toEqual({
        x: stepping.x,
        y: stepping.y,
        vx: stepping.vx,
        vy: stepping.vy,
      });
      if (Math.sign(vx) !== Math.sign(stepping.vx)) bounces.push(frame);
    }
    expect(bounces.length).toBeGreaterThan(0);
    const offsets = new Set(path.keyframes.map((k) => k.offset));
    for (const frame of bounces) expect(offsets.has(frame / 120)).toBe(true);
    expect(path.duration).toBe(2000);
  });
});

/** Every image element reads as loaded, or as never loaded. */
function installImages(loaded: boolean) {
  vi.spyOn(HTMLImageElement.prototype, 'complete', 'get').mockReturnValue(loaded);
  vi.spyOn(HTMLImageElement.prototype, 'naturalWidth', 'get').mockReturnValue(loaded ? 2048 : 0);
}

describe('FloatingAgentsCanvas', () => {
  it.each([
    [768, 2, 48],
    [769, 3, 64],
  ])('at %i px wide flies %i mascots of %i px, on the compositor', (width, count, size) => {
    installMotionPreference(false);
    setTimeline(7_777.7);
    installImages(true);
    Object.defineProperty(window, 'innerWidth', { configurable: true, value: width });
    const frames = installFrames();
    const animations = installAnimations();
    const { container, unmount } = render(<FloatingAgentsCanvas />);
    const layer = container.querySelector('.floating-agents-canvas')!;
    expect(layer).toHaveAttribute('aria-hidden', 'true');
    expect(layer).toHaveClass('is-ready');
    const images = Array.from(layer.querySelectorAll('img'));
    expect(images).toHaveLength(count);
    expect(images.every((image) => image.width === size && image.height === size)).toBe(true);
    // A way and a bob for each mascot, all repeating (nothing waits on them to finish); no frame loop.
    expect(animations.made).toHaveLength(2 * count);
    expect(animations.made.every((entry) => entry.options.iterations === Infinity)).toBe(true);
    expect(onTheGrid(animations.made, mascotTick)).toBe(true);
    expect(frames.pendingCount()).toBe(0);
    // A resize gives each mascot's way its next stretch, in the same animation.
    act(() => {
      window.dispatchEvent(new Event('resize'));
    });
    expect(animations.made).toHaveLength(2 * count);
    expect(animations.made.filter((entry) => entry.replays.length === 1)).toHaveLength(count);
    expect(animations.states()).toEqual(new Set(['running']));
    unmount();
    expect(animations.made.every((entry) => entry.state === 'cancelled')).toBe(true);
  });

  it('keeps the layer empty while an image has not loaded', () => {
    installMotionPreference(false);
    installImages(false);
    const animations = installAnimations();
    const { container } = render(<FloatingAgentsCanvas />);
    expect(container.querySelector('.floating-agents-canvas')).not.toHaveClass('is-ready');
    expect(animations.made).toHaveLength(0);
  });

  it('shows the mascots standing still while the user asks for reduced motion', () => {
    installMotionPreference(true);
    installImages(true);
    const animations = installAnimations();
    const { container } = render(<FloatingAgentsCanvas />);
    expect(container.querySelectorAll('.floating-agents-canvas.is-ready img')).toHaveLength(3);
    expect(animations.states()).toEqual(new Set(['paused']));
  });
});

describe('the star field painted in software', () => {
  it.each([
    // A panel in the middle leaves four regions round it.
    [{ x: 100, y: 100, width: 1080, height: 600 }, 4],
    // One across the whole top leaves the strip below.
    [{ x: -5, y: -5, width: 2000, height: 300 }, 1],
    // One off the field leaves it whole.
    [{ x: 2000, y: 0, width: 100, height: 100 }, 1],
  ])('around the panel %o lies in %i open regions', (cover, count) => {
    const field = { x: 0, y: 0, width: 1280, height: 800 };
    const open = openRegions(field, [cover]);
    expect(open).toHaveLength(count);
    const area = (b: { width: number; height: number }) => b.width * b.height;
    const inside = {
      width: Math.max(0, Math.min(1280, cover.x + cover.width) - Math.max(0, cover.x)),
      height: Math.max(0, Math.min(800, cover.y + cover.height) - Math.max(0, cover.y)),
    };
    expect(open.reduce((sum, b) => sum + area(b), 0)).toBe(area(field) - area(inside));
  });

  it('draws a fractional panel edge into the open region, never over the panel', () => {
    const open = openRegions({ x: 0, y: 0, width: 100, height: 100 }, [
      { x: 10.5, y: 0, width: 89.5, height: 100 },
    ]);
    expect(open).toEqual([{ x: 0, y: 0, width: 11, height: 100 }]);
  });

  it.each([
    // Eight ticks a star step; the mascots move on the first and the fifth.
    [1, true, [[], [0], [], [], [], [], [], []]],
    [4, true, [[], [0], [1], [2], [], [3], [], []]],
    [8, true, [[], [0, 6], [1, 7], [2], [], [3], [4], [5]]],
    [3, false, [[0, 1, 2], [], [], [], [], [], [], []]],
  ])('%i regions (spread: %s) are drawn once a star step', (count, spread, byTick) => {
    expect(ticksPerStarStep).toBe(8);
    const ticks = Array.from({ length: 8 }, (_, tick) => tick);
    expect(ticks.map((tick) => regionsAt(tick, count, spread))).toEqual(byTick);
    expect(regionsAt(8 + 2, count, spread)).toEqual(byTick[2]);
  });

  /** A drawing context that records each fill with the region it was clipped to. */
  function recordDrawing() {
    const fills: { clip: number[] | null; kind: string }[] = [];
    let path: number[] | null = null;
    let clip: number[] | null = null;
    const context = {
      fillStyle: '',
      save: () => undefined,
      restore: () => void (clip = null),
      beginPath: () => void (path = null),
      rect: (...box: number[]) => void (path = box),
      clip: () => void (clip = path),
      arc: () => undefined,
      fillRect: () => void fills.push({ clip, kind: 'rect' }),
      drawImage: () => void fills.push({ clip, kind: 'star' }),
    };
    const elsewhere = { createRadialGradient: () => ({ addColorStop: () => undefined }) };
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (
      this: HTMLCanvasElement,
    ) {
      // The field's canvas records; the star it pre-draws elsewhere does not.
      return (this.classList.contains('space-canvas')
        ? context
        : new Proxy(elsewhere, {
            get: (target, key) =>
              key in target ? target[key as 'createRadialGradient'] : () => undefined,
          })) as unknown as CanvasRenderingContext2D;
    } as unknown as typeof HTMLCanvasElement.prototype.getContext);
    return fills;
  }

  it('draws the 200 stars on the canvas from the page clock, a region at a time and never under a panel, and holds while the page is hidden', () => {
    drawnAt('steps');
    vi.useFakeTimers();
    installMotionPreference(false);
    const animations = installAnimations();
    const fills = recordDrawing();
    const panel = document.createElement('div');
    panel.className = 'game-leaderboard';
    vi.spyOn(panel, 'getBoundingClientRect').mockReturnValue(
      DOMRect.fromRect({ x: 100, y: 100, width: 1080, height: 600 }),
    );
    document.body.append(panel);
    const { container, unmount } = render(<SpaceCanvas />);
    expect(container.querySelectorAll('.space-star')).toHaveLength(0);
    expect(animations.made).toHaveLength(0);
    // The ground, laid once over the whole canvas.
    expect(fills).toEqual([{ clip: null, kind: 'rect' }]);
    fills.length = 0;

    act(() => vi.advanceTimersByTime(2 * ticksPerStarStep * clockTick));
    const clips = fills.map((fill) => fill.clip);
    expect(clips.every((clip) => clip !== null)).toBe(true);
    // Each of the four regions round the panel, twice; none overlaps the panel.
    expect(new Set(clips.map((clip) => clip!.join())).size).toBe(4);
    expect(fills.filter((fill) => fill.kind === 'rect')).toHaveLength(8);
    for (const [x, y, w, h] of clips as number[][])
      expect(x! + w! <= 100 || x! >= 1180 || y! + h! <= 100 || y! >= 700).toBe(true);
    expect(fills.some((fill) => fill.kind === 'star')).toBe(true);

    // Hidden: nothing is drawn; shown again, the field goes on.
    visibility = 'hidden';
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    fills.length = 0;
    act(() => vi.advanceTimersByTime(10 * clockTick));
    expect(fills).toHaveLength(0);
    visibility = 'visible';
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    act(() => vi.advanceTimersByTime(ticksPerStarStep * clockTick));
    expect(fills.length).toBeGreaterThan(0);

    unmount();
    fills.length = 0;
    act(() => vi.advanceTimersByTime(10 * clockTick));
    expect(fills).toHaveLength(0);
    expect(vi.getTimerCount()).toBe(0);
    panel.remove();
  });

  it('moves the mascots on the same clock, holds them for reduced motion, and hands nothing to the compositor', () => {
    drawnAt('steps');
    vi.useFakeTimers();
    const motion = installMotionPreference(false);
    installImages(true);
    const animations = installAnimations();
    const { container, unmount } = render(<FloatingAgentsCanvas />);
    const ways = [...container.querySelectorAll<HTMLElement>('.floating-agent')];
    expect(ways).toHaveLength(3);
    const places = () => ways.map((way) => way.style.transform).join();
    const start = places();
    act(() => vi.advanceTimersByTime(4 * clockTick));
    const moved = places();
    expect(moved).not.toBe(start);
    expect(animations.made).toHaveLength(0);
    expect(vi.getTimerCount()).toBe(1);

    motion.set(true);
    act(() => vi.advanceTimersByTime(20 * clockTick));
    expect(places()).toBe(moved);
    expect(vi.getTimerCount()).toBe(0);
    motion.set(false);
    act(() => vi.advanceTimersByTime(4 * clockTick));
    expect(places()).not.toBe(moved);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
