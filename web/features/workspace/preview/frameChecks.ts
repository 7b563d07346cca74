import { useEffect, useMemo, useRef } from 'react';
import { isSameOriginUrl } from './linkSafety';
import { isRefusedFrameText, isRefusedPdfText } from './previewRules';

/** How long after a frame's load its text is looked at. */
export const frameCheckDelayMs = 800;

/** One test of a frame that runs a while after its load: at most one is pending. */
export interface DelayedCheck {
  /** Cancels a pending test and schedules `run` after `frameCheckDelayMs`. */
  schedule: (run: () => void) => void;
  cancel: () => void;
}

/** A `DelayedCheck` whose pending test is cancelled when the component goes away. */
export function useDelayedCheck(): DelayedCheck {
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const check = useMemo<DelayedCheck>(() => {
    const cancel = () => {
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = null;
    };
    return {
      cancel,
      schedule: (run) => {
        cancel();
        timer.current = setTimeout(() => {
          timer.current = null;
          run();
        }, frameCheckDelayMs);
      },
    };
  }, []);
  useEffect(() => () => check.cancel(), [check]);
  return check;
}

function bodyText(frame: HTMLIFrameElement | null): string {
  const body = frame?.contentDocument?.body;
  return body?.innerText ?? body?.textContent ?? '';
}

/**
 * Whether a loaded page frame shows a refused connection. A frame of another
 * origin cannot be read and counts as shown; a frame of the page's own origin
 * that cannot be read counts as refused.
 */
export function isPageFrameRefused(
  frame: HTMLIFrameElement | null,
  fallbackAddress: string | null,
): boolean {
  const address = frame?.getAttribute('src') || fallbackAddress || '';
  if (!isSameOriginUrl(address)) return false;
  try {
    return isRefusedFrameText(bodyText(frame));
  } catch {
    return true;
  }
}

/** Whether a loaded PDF frame of the page's own origin is empty or refused; unreadable counts as not. */
export function isPdfFrameRefused(frame: HTMLIFrameElement | null): boolean {
  const address = frame?.getAttribute('src') || '';
  if (!isSameOriginUrl(address)) return false;
  try {
    return isRefusedPdfText(frame?.contentDocument?.body?.textContent ?? '');
  } catch {
    return false;
  }
}
