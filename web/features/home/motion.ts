import { motionPace, watchMotionHeld, type MotionPace } from '../../shared/motion/motion';

export {
  chooseMotionPace,
  forgetMotionPace,
  motionHeld,
  motionPace,
  watchMotionHeld,
  watchReducedMotion,
  type MotionPace,
} from '../../shared/motion/motion';

/** Whether the browser can run the backgrounds' animations (jsdom and old engines cannot). */
export const canAnimate = (element: Element) => typeof element.animate === 'function';

/**
 * The page-wide clocks the background motion steps on, in ms, where the
 * page is painted without a graphics processor. The stars drift a fraction
 * of a pixel a frame, so they step 10 times a second; the mascots 20 times.
 * Every step falls on a multiple of its tick on the document's timeline, so
 * all the stars change in one frame, and the star steps fall on mascot
 * steps: the page is drawn again at most 20 times a second however many
 * things move, and an engine that paints in software redraws a few small
 * boxes at those moments rather than every frame.
 */
export const starTick = 100;
export const mascotTick = 50;

/** The one page timer's tick at the `steps` pace, in ms: every stepped motion falls on it. */
export const clockTick = 50;
/**
 * At the `steps` pace each part of the star field steps once in this many
 * ms, the mascots once in `mascotStep`: where the page is painted in
 * software, every step costs a repaint of much of the window, so the
 * background moves a few times a second, not ten.
 */
export const starStep = 400;
export const mascotStep = 200;

/** The frame rate the per-frame speeds of the backgrounds are given for. */
const framesPerSecond = 60;

/** How many display frames `ms` stands for. */
export const framesIn = (ms: number) => (ms * framesPerSecond) / 1000;

/**
 * The opacity of the ground laid over the star field to fade its trails
 * after `ms`: a fifth each frame, so 1 − 0.8^frames.
 */
export const trailFade = (ms: number) => 1 - 0.8 ** framesIn(ms);

/** Called with the number of the tick (from 1), so motion time is `tick × clockTick` ms. */
export type TickListener = (tick: number) => void;

export interface ClockTimers {
  setInterval(run: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
  /** As `watchMotionHeld`. */
  watchHeld(onChange: (held: boolean) => void): () => void;
}

const browserTimers: ClockTimers = {
  setInterval: (run, ms) => window.setInterval(run, ms),
  clearInterval: (handle) => window.clearInterval(handle as number),
  watchHeld: (onChange) => watchMotionHeld(onChange),
};

export interface PageClock {
  /** Calls `listener` on every tick from now on; answers the function that stops. */
  subscribe(listener: TickListener): () => void;
}

/**
 * The page's one timer for the stepped motion: a single interval of
 * `clockTick` ms while anything listens, none while the motion is held
 * (the page hidden or reduced motion asked for). Motion time stands still
 * while held: the tick count goes on from where it stopped.
 */
export function createPageClock(timers: ClockTimers = browserTimers): PageClock {
  const listeners = new Set<TickListener>();
  let tick = 0;
  let handle: unknown;
  let running = false;
  let held = false;
  let stopWatching: (() => void) | undefined;
  const run = () => {
    if (running || held || listeners.size === 0) return;
    running = true;
    handle = timers.setInterval(() => {
      tick += 1;
      for (const listener of [...listeners]) listener(tick);
    }, clockTick);
  };
  const halt = () => {
    if (!running) return;
    running = false;
    timers.clearInterval(handle);
  };
  return {
    subscribe(listener) {
      listeners.add(listener);
      stopWatching ??= timers.watchHeld((now) => {
        held = now;
        if (held) halt();
        else run();
      });
      run();
      return () => {
        listeners.delete(listener);
        if (listeners.size > 0) return;
        halt();
        stopWatching?.();
        stopWatching = undefined;
      };
    },
  };
}

/** The page's clock. */
export const pageClock = createPageClock();

export interface TickTiming {
  /** A whole number of ticks, in ms. */
  duration: number;
  /** One step a tick, or smooth at the display's rate. */
  easing: string;
}

/**
 * Timing for an animation of about `duration` ms: moving once a tick at the
 * `steps` pace, every frame at the `display` pace.
 */
export function onTicks(
  duration: number,
  tick: number,
  movesAt: MotionPace = motionPace(),
): TickTiming {
  const steps = Math.max(1, Math.round(duration / tick));
  return {
    duration: steps * tick,
    easing: movesAt === 'display' ? 'linear' : `steps(${steps}, end)`,
  };
}

const timelineNow = (): number | null => {
  const now = typeof document === 'undefined' ? null : document.timeline?.currentTime;
  return typeof now === 'number' ? now : null;
};

/**
 * Plays `animation` from about `at` ms into its iteration, with its start
 * on the page's grid of `tick`s, so its steps come with every other
 * animation's on that grid.
 */
export function startOnTicks(animation: Animation, at: number, tick: number): void {
  const now = timelineNow();
  if (now === null) {
    animation.currentTime = at;
    return;
  }
  animation.startTime = Math.floor(now / tick) * tick - Math.round(at / tick) * tick;
}

/**
 * Pauses or plays every animation in the list; one played again goes on
 * from where it was held, back on the grid of `tick`s.
 */
export function holdAnimations(animations: Iterable<Animation>, hold: boolean, tick: number): void {
  for (const animation of animations) {
    if (hold) {
      animation.pause();
      continue;
    }
    const held = animation.currentTime;
    animation.play();
    if (typeof held === 'number') startOnTicks(animation, held, tick);
  }
}

/**
 * Gives `animation` new keyframes and timing and plays it again from its
 * start, on the grid of `tick`s. An animation renewed for the page's life
 * stays one animation: an engine may keep memory for every animation ever
 * made on an element, cancelled or not (WebKitGTK's web process grows by
 * tens of kB for each), so a fresh one each stretch grows without end.
 */
export function replayWith(
  animation: Animation,
  keyframes: Keyframe[],
  timing: OptionalEffectTiming,
  tick: number,
): void {
  const effect = animation.effect as KeyframeEffect | null;
  effect?.setKeyframes(keyframes);
  effect?.updateTiming(timing);
  animation.play();
  startOnTicks(animation, 0, tick);
}
