const reducedMotionQuery = '(prefers-reduced-motion: reduce)';

/** Whether the browser can run the backgrounds' animations (jsdom and old engines cannot). */
export const canAnimate = (element: Element) => typeof element.animate === 'function';

/**
 * The page-wide clocks the background motion steps on, in ms. The stars
 * drift a fraction of a pixel a frame, so they step 10 times a second;
 * the mascots 20 times. Every step falls on a multiple of its tick on the
 * document's timeline, so all the stars change in one frame, and the
 * star steps fall on mascot steps: the page is drawn again at most 20
 * times a second however many things move, and an engine that paints
 * without a graphics processor redraws a few small boxes at those moments
 * rather than every frame.
 */
export const starTick = 100;
export const mascotTick = 50;

export interface TickTiming {
  /** A whole number of ticks, in ms. */
  duration: number;
  /** One step a tick. */
  easing: string;
}

/** Timing for an animation of about `duration` ms that moves once a tick. */
export function onTicks(duration: number, tick: number): TickTiming {
  const steps = Math.max(1, Math.round(duration / tick));
  return { duration: steps * tick, easing: `steps(${steps}, end)` };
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
 * Calls `onChange(true)` now and whenever the user asks for reduced motion,
 * `onChange(false)` when that ends. Answers the function that stops listening.
 */
export function watchReducedMotion(onChange: (reduced: boolean) => void): () => void {
  const query =
    typeof window.matchMedia === 'function' ? window.matchMedia(reducedMotionQuery) : null;
  const update = () => onChange(query?.matches === true);
  query?.addEventListener?.('change', update);
  update();
  return () => query?.removeEventListener?.('change', update);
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
