/**
 * Lets the page have a turn between the heavy steps of an export: input is
 * handled and a frame drawn (the loading toast shows) before the next step.
 * A page that draws no frames (hidden) goes on after a short time.
 */
export function yieldToPage(): Promise<void> {
  return new Promise((resolve) => {
    let done = false;
    const go = () => {
      if (done) return;
      done = true;
      resolve();
    };
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(go, 0));
    setTimeout(go, 100);
  });
}
