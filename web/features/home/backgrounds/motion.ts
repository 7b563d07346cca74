const reducedMotionQuery = '(prefers-reduced-motion: reduce)';

/** Whether the browser can run the backgrounds' animations (jsdom and old engines cannot). */
export const canAnimate = (element: Element) => typeof element.animate === 'function';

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

/** Pauses or plays every animation in the list. */
export function holdAnimations(animations: Iterable<Animation>, hold: boolean): void {
  for (const animation of animations) {
    if (hold) animation.pause();
    else animation.play();
  }
}
