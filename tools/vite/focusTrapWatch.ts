import type { Plugin } from 'vite';

/**
 * The dialog library's focus trap looks every 50 ms for the focus having
 * fallen back to the page's body (which happens without an event when the
 * focused node is removed, disabled or hidden), so an open dialog wakes the
 * page twenty times a second while nothing moves. This rewrites that poll
 * into a watch on the trap's own content: the same look on the next frame
 * after the content changes, when the engine has applied the change (a
 * node's style included) and any move of the focus under way has ended (a
 * look from the watch's own callback could come while the focus is between
 * two controls, and take it from the one it is going to). At rest nothing
 * runs.
 */
const poll =
  /const interval = setInterval\(\(\) => \{\s*const activeEl = ([^;]+);\s*if \(activeEl && activeEl\.tagName === 'BODY'\) \{\s*contain\(\);\s*\}\s*\}, 50\);/;
const stopPoll = 'clearInterval(interval);';

const watch = (activeElement: string) =>
  [
    'const lookAgain = () => {',
    `  const activeEl = ${activeElement};`,
    "  if (activeEl && activeEl.tagName === 'BODY') {",
    '    contain();',
    '  }',
    '};',
    'let nextFrame = 0;',
    'const contentWatch = new MutationObserver(() => {',
    '  if (nextFrame !== 0) return;',
    '  nextFrame = requestAnimationFrame(() => {',
    '    nextFrame = 0;',
    '    lookAgain();',
    '  });',
    '});',
    'contentWatch.observe(rootRef.current, { attributes: true, childList: true, subtree: true });',
  ].join('\n');
const stopWatch = 'contentWatch.disconnect();\ncancelAnimationFrame(nextFrame);';

/** The trap's source with its poll turned into the watch; an error when the source is not the one this knows. */
export function withoutFocusPoll(source: string): string | Error {
  const found = poll.exec(source);
  if (!found || source.split(stopPoll).length !== 2)
    return new Error(
      "the dialog library's focus trap is not the one this build rewrites: check its poll for the focus again",
    );
  return source.replace(poll, watch(found[1]!)).replace(stopPoll, stopWatch);
}

const trapModule = /[\\/]@mui[\\/]material[\\/](esm[\\/])?Unstable_TrapFocus[\\/]FocusTrap\.js$/;

export function focusTrapWatch(): Plugin {
  return {
    name: 'quorvandelle-focus-trap-watch',
    transform(code, id) {
      if (!trapModule.test(id.split('?')[0]!)) return null;
      const rewritten = withoutFocusPoll(code);
      if (rewritten instanceof Error) this.error(rewritten.message);
      return { code: rewritten, map: null };
    },
  };
}
