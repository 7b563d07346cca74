import { afterEach, describe, expect, it } from 'vitest';
import { holdAnimations, onTicks, startOnTicks } from './motion';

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

afterEach(() => setTimeline(undefined));

describe('the background clock', () => {
  it.each([
    [2000, 80, 2000, 'steps(25, end)'],
    [6283.19, 40, 6280, 'steps(157, end)'],
    [125_003, 80, 125_040, 'steps(1563, end)'],
    // Shorter than a tick: one step, one tick long.
    [10, 80, 80, 'steps(1, end)'],
  ])('an animation of %f ms on %i ms ticks runs %i ms as %s', (duration, tick, length, easing) => {
    expect(onTicks(duration, tick)).toEqual({ duration: length, easing });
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
