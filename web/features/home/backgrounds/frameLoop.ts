export interface FrameLoopOptions {
  /** Called instead of the loop while the user asks for reduced motion: draw one still picture. */
  still?: () => void;
}

const reducedMotionQuery = '(prefers-reduced-motion: reduce)';

/**
 * Runs `frame` on every animation frame while the page is shown and the user
 * has not asked for reduced motion; a hidden page or reduced motion stops
 * the loop, and it goes on when they end. Answers the function that stops
 * it for good and lets go of every listener.
 */
export function startFrameLoop(
  frame: (time: number) => void,
  { still }: FrameLoopOptions = {},
): () => void {
  const motion =
    typeof window.matchMedia === 'function' ? window.matchMedia(reducedMotionQuery) : null;
  let handle: number | null = null;
  let stopped = false;

  const tick = (time: number) => {
    handle = window.requestAnimationFrame(tick);
    frame(time);
  };
  const halt = () => {
    if (handle !== null) window.cancelAnimationFrame(handle);
    handle = null;
  };
  const update = () => {
    if (stopped) return;
    const reduced = motion?.matches === true;
    if (document.visibilityState === 'hidden' || reduced) {
      halt();
      if (reduced && document.visibilityState !== 'hidden') still?.();
    } else if (handle === null) {
      handle = window.requestAnimationFrame(tick);
    }
  };

  document.addEventListener('visibilitychange', update);
  motion?.addEventListener?.('change', update);
  update();
  return () => {
    stopped = true;
    halt();
    document.removeEventListener('visibilitychange', update);
    motion?.removeEventListener?.('change', update);
  };
}

/** Sizes `canvas` to the window. */
export function fitToWindow(canvas: HTMLCanvasElement): void {
  canvas.width = window.innerWidth;
  canvas.height = window.innerHeight;
}

/**
 * Paints a window-sized `canvas` through the frame loop: `paint(true)` on
 * every frame, `paint(false)` for the still picture. The canvas follows the
 * window's size; resizing clears the drawing, so a still picture is painted
 * again. Answers the function that stops it and lets go of its listeners.
 */
export function startCanvasLoop(
  canvas: HTMLCanvasElement,
  paint: (moving: boolean) => void,
): () => void {
  fitToWindow(canvas);
  let still = false;
  const stopLoop = startFrameLoop(
    () => {
      still = false;
      paint(true);
    },
    {
      still: () => {
        still = true;
        paint(false);
      },
    },
  );
  const onResize = () => {
    fitToWindow(canvas);
    if (still) paint(false);
  };
  window.addEventListener('resize', onResize);
  return () => {
    stopLoop();
    window.removeEventListener('resize', onResize);
  };
}
