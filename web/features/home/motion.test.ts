import { afterEach, describe, expect, it, vi } from 'vitest';
import { hostBridgeProperty } from '../../shared/host/isDesktopHost';
import {
  chooseMotionPace,
  clockTick,
  createPageClock,
  holdAnimations,
  motionHeld,
  trailFade,
  watchMotionHeld,
  onTicks,
  replayWith,
  startOnTicks,
  type MotionPace,
} from './motion';

/** The document's timeline standing at `now` ms (jsdom has none). */
function setTimeline(now: number | undefined) {
  Object.defineProperty(document, 'timeline', {
    configurable: true,
    value: now === undefined ? undefined : { currentTime: now },
  });
}

const fakeAnimation = (currentTime: number | null = 0) => {
  const animation = {
    currentTime,
    startTime: null as number | null,
    playState: 'running',
    pause() {
      animation.playState = 'paused';
    },
    play() {
      animation.playState = 'running';
    },
  };
  return animation;
};

const host = window as unknown as Record<string, unknown>;

afterEach(() => {
  setTimeline(undefined);
  delete host[hostBridgeProperty];
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

/**
 * The browser's WebGL: no context at all (`null`, as when only a software
 * rasteriser with a major performance caveat is on offer), or one from the
 * named renderer.
 */
function installWebGl(renderer: string | null) {
  class FakeWebGl {
    getExtension(name: string) {
      if (name === 'WEBGL_debug_renderer_info') return { UNMASKED_RENDERER_WEBGL: 0x9246 };
      if (name === 'WEBGL_lose_context') return { loseContext: () => undefined };
      return null;
    }
    getParameter(parameter: number) {
      return parameter === 0x9246 ? renderer : null;
    }
  }
  vi.stubGlobal('WebGLRenderingContext', FakeWebGl);
  const asked: unknown[] = [];
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(((
    kind: string,
    options: unknown,
  ) => {
    asked.push([kind, options]);
    return kind === 'webgl' && renderer !== null ? new FakeWebGl() : null;
  }) as unknown as typeof HTMLCanvasElement.prototype.getContext);
  return asked;
}

describe('the pace of the background', () => {
  it.each<[string, string | undefined, string | null, MotionPace]>([
    // In the desktop window the host says how the window is drawn, whatever WebGL says.
    ['the host draws with a graphics processor', 'hardware', null, 'display'],
    ['the host paints in software', 'software', 'ANGLE (NVIDIA GeForce RTX 3060)', 'steps'],
    // Elsewhere the browser's WebGL tells.
    [
      'a browser with a graphics processor',
      undefined,
      'ANGLE (Intel, Mesa Intel(R) UHD)',
      'display',
    ],
    ['a browser without one (no WebGL without a caveat)', undefined, null, 'steps'],
    ['a browser drawing WebGL in software', undefined, 'Google SwiftShader', 'steps'],
    ['a browser on Mesa in software', undefined, 'llvmpipe (LLVM 15.0.6, 256 bits)', 'steps'],
  ])('%s: moves at the %4$s pace', (_name, graphics, renderer, pace) => {
    if (graphics !== undefined)
      host[hostBridgeProperty] = { invoke: () => Promise.resolve(null), graphics };
    installWebGl(renderer);
    expect(chooseMotionPace()).toBe(pace);
  });

  it('asks WebGL to refuse a context with a major performance caveat', () => {
    const asked = installWebGl('ANGLE (AMD Radeon)');
    chooseMotionPace();
    expect(asked).toEqual([['webgl', { failIfMajorPerformanceCaveat: true }]]);
  });

  it.each<[MotionPace, string]>([
    ['steps', 'steps(20, end)'],
    ['display', 'linear'],
  ])('at the %s pace an animation of 2 s on 100 ms ticks eases %s', (pace, easing) => {
    expect(onTicks(2000, 100, pace)).toEqual({ duration: 2000, easing });
  });
});

describe('the background clock', () => {
  it.each([
    [2000, 80, 2000, 'steps(25, end)'],
    [6283.19, 40, 6280, 'steps(157, end)'],
    [125_003, 80, 125_040, 'steps(1563, end)'],
    // Shorter than a tick: one step, one tick long.
    [10, 80, 80, 'steps(1, end)'],
  ])('an animation of %f ms on %i ms ticks runs %i ms as %s', (duration, tick, length, easing) => {
    expect(onTicks(duration, tick, 'steps')).toEqual({ duration: length, easing });
  });

  it.each([
    // timeline now, phase, tick → start time
    [1000, 0, 80, 960],
    [1000, 300, 80, 640],
    [1039, 19, 40, 1000],
    [5, 4000, 80, -4000],
  ])(
    'at %f ms, %f ms into its run on %i ms ticks, an animation starts at %f',
    (now, at, tick, start) => {
      setTimeline(now);
      const animation = fakeAnimation();
      startOnTicks(animation as unknown as Animation, at, tick);
      expect(animation.startTime).toBe(start);
      // Every step of its run then falls on the page's grid.
      expect(Math.abs(start % tick)).toBe(0);
    },
  );

  it('without a timeline, starts the animation where it should stand', () => {
    const animation = fakeAnimation();
    startOnTicks(animation as unknown as Animation, 300, 80);
    expect(animation.currentTime).toBe(300);
    expect(animation.startTime).toBeNull();
  });

  it('puts an animation played again back on the grid, from where it was held', () => {
    setTimeline(10_030);
    const animation = fakeAnimation(1234);
    holdAnimations([animation as unknown as Animation], true, 80);
    expect(animation.playState).toBe('paused');
    holdAnimations([animation as unknown as Animation], false, 80);
    expect(animation.playState).toBe('running');
    expect(animation.startTime).toBe(10_000 - 1200);
  });
});

describe('an animation renewed in place', () => {
  it('takes the new keyframes and timing, and plays again from its start on the grid', () => {
    setTimeline(10_030);
    const animation = Object.assign(fakeAnimation(29_990), {
      effect: { setKeyframes: vi.fn(), updateTiming: vi.fn() },
    });
    animation.pause();
    expect(animation.playState).toBe('paused');
    const keyframes = [{ opacity: 0.2 }, { opacity: 0.9 }];
    replayWith(animation as unknown as Animation, keyframes, { duration: 3000 }, 100);
    expect(animation.effect.setKeyframes).toHaveBeenCalledWith(keyframes);
    expect(animation.effect.updateTiming).toHaveBeenCalledWith({ duration: 3000 });
    expect(animation.playState).toBe('running');
    expect(animation.startTime).toBe(10_000);
  });
});

describe('holding the motion still', () => {
  it.each([
    [false, false, false],
    [true, false, true],
    [false, true, true],
    [true, true, true],
  ])('hidden %s, reduced motion %s: held %s', (hidden, reduced, held) => {
    expect(motionHeld({ hidden, reduced })).toBe(held);
  });

  it('tells when the page is hidden and shown again, once for each change', () => {
    let visibility: DocumentVisibilityState = 'visible';
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
    const seen: boolean[] = [];
    const stop = watchMotionHeld((held) => seen.push(held));
    const flip = (to: DocumentVisibilityState) => {
      visibility = to;
      document.dispatchEvent(new Event('visibilitychange'));
    };
    flip('hidden');
    flip('hidden');
    flip('visible');
    stop();
    flip('hidden');
    expect(seen).toEqual([false, true, false]);
  });
});

/** Timers the test runs by hand, and a held state it sets. */
function manualTimers() {
  const intervals = new Map<number, () => void>();
  let next = 1;
  let tellHeld: ((held: boolean) => void) | undefined;
  const watching = { count: 0 };
  return {
    intervals,
    watching,
    timers: {
      setInterval: (run: () => void, ms: number) => {
        expect(ms).toBe(clockTick);
        intervals.set(next, run);
        return next++;
      },
      clearInterval: (handle: unknown) => void intervals.delete(handle as number),
      watchHeld: (onChange: (held: boolean) => void) => {
        watching.count++;
        tellHeld = onChange;
        onChange(false);
        return () => {
          watching.count--;
          tellHeld = undefined;
        };
      },
    },
    fire: (times = 1) => {
      for (let i = 0; i < times; i++) for (const run of [...intervals.values()]) run();
    },
    hold: (held: boolean) => tellHeld?.(held),
  };
}

describe('the page clock', () => {
  it('drives every listener from one timer, stops it while held, and goes on from the same tick', () => {
    const manual = manualTimers();
    const clock = createPageClock(manual.timers);
    const stars: number[] = [];
    const mascots: number[] = [];
    const stopStars = clock.subscribe((tick) => stars.push(tick));
    const stopMascots = clock.subscribe((tick) => mascots.push(tick));
    expect(manual.intervals.size).toBe(1);
    manual.fire(3);
    expect(stars).toEqual([1, 2, 3]);
    expect(mascots).toEqual([1, 2, 3]);

    // Hidden or reduced motion: no timer at all, so nothing moves.
    manual.hold(true);
    expect(manual.intervals.size).toBe(0);
    manual.fire(5);
    expect(stars).toEqual([1, 2, 3]);
    // Shown again: one timer, and motion time goes on where it stood.
    manual.hold(false);
    expect(manual.intervals.size).toBe(1);
    manual.fire();
    expect(stars.at(-1)).toBe(4);

    stopStars();
    manual.fire();
    expect(stars.at(-1)).toBe(4);
    expect(mascots.at(-1)).toBe(5);
    // The last listener gone: no timer, nothing watched.
    stopMascots();
    expect(manual.intervals.size).toBe(0);
    expect(manual.watching.count).toBe(0);
  });

  it('starts no timer while held from the start', () => {
    const manual = manualTimers();
    const clock = createPageClock({
      ...manual.timers,
      watchHeld: (onChange) => {
        onChange(true);
        return () => undefined;
      },
    });
    clock.subscribe(() => undefined);
    expect(manual.intervals.size).toBe(0);
  });
});

describe('the fading trails', () => {
  it.each([
    [1000 / 60, 0.2],
    [200, 1 - 0.8 ** 12],
    [100, 1 - 0.8 ** 6],
  ])('after %f ms the ground is laid over them at %f', (ms, fade) => {
    expect(trailFade(ms)).toBeCloseTo(fade, 9);
  });
});
