import { hostBridge } from '../host/isDesktopHost';

// The page's one rule for motion nobody asked for: how it moves (`motionPace`)
// and when it stands still (`motionHeld`). The home backgrounds and the mind
// map's edges follow it; every screen's style sheets read the pace from the
// document's root (`markMotionPace`).

const reducedMotionQuery = '(prefers-reduced-motion: reduce)';

/**
 * How motion nobody asked for moves: at the display's rate where a graphics
 * processor draws the page (smooth motion costs next to nothing there), or
 * in steps on the page-wide clocks where the page is painted in software.
 */
export type MotionPace = 'display' | 'steps';

/** Software renderers as WebGL names them. */
const softwareRenderer = /swiftshader|llvmpipe|softpipe|software|basic render/i;

/**
 * Whether the browser draws with a graphics processor: it hands out a WebGL
 * context without a major performance caveat (a software rasteriser is
 * one), from a renderer that is not a known software one.
 */
function browserHasGraphicsProcessor(): boolean {
  try {
    const canvas = document.createElement('canvas');
    const gl = canvas.getContext('webgl', { failIfMajorPerformanceCaveat: true });
    if (typeof WebGLRenderingContext === 'undefined' || !(gl instanceof WebGLRenderingContext))
      return false;
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const renderer = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
    gl.getExtension('WEBGL_lose_context')?.loseContext();
    return !softwareRenderer.test(renderer);
  } catch {
    return false;
  }
}

/**
 * The pace for this page: the desktop host says how its window is drawn
 * (the bridge's `graphics`); elsewhere the browser's WebGL tells.
 */
export function chooseMotionPace(): MotionPace {
  const graphics = hostBridge()?.graphics;
  if (graphics === 'hardware') return 'display';
  if (graphics === 'software') return 'steps';
  return browserHasGraphicsProcessor() ? 'display' : 'steps';
}

let pace: MotionPace | undefined;

/** The page's pace, chosen once. */
export function motionPace(): MotionPace {
  pace ??= chooseMotionPace();
  return pace;
}

/**
 * Writes the page's pace on the document's root (`data-motion-pace`) for
 * the style sheets of every screen: at the `steps` pace they paint panels
 * flat and hold their pulses still. Done once, before the first paint, and
 * never undone, since the pace is a fact of the page, not of a screen.
 */
export function markMotionPace(root: HTMLElement = document.documentElement): void {
  root.dataset.motionPace = motionPace();
}

/** Lets the next `motionPace()` choose again (the tests' way to try both paces). */
export function forgetMotionPace(): void {
  pace = undefined;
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

/** Whether motion nobody asked for holds still: while the page is hidden, and while the user asks for reduced motion. */
export const motionHeld = (state: { hidden: boolean; reduced: boolean }): boolean =>
  state.hidden || state.reduced;

/**
 * Calls `onChange(held)` now and whenever the page is hidden or shown or
 * the reduced-motion preference changes (see `motionHeld`). Answers the
 * function that stops listening.
 */
export function watchMotionHeld(onChange: (held: boolean) => void): () => void {
  let reduced = false;
  let last: boolean | undefined;
  const update = () => {
    const held = motionHeld({ hidden: document.visibilityState === 'hidden', reduced });
    if (held === last) return;
    last = held;
    onChange(held);
  };
  const stopReduced = watchReducedMotion((now) => {
    reduced = now;
    update();
  });
  document.addEventListener('visibilitychange', update);
  return () => {
    stopReduced();
    document.removeEventListener('visibilitychange', update);
  };
}
