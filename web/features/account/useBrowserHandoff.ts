import { useCallback, useEffect, useRef, useState } from 'react';
import { isDesktopHost } from '../../shared/host/isDesktopHost';
import { openExternalUrl } from '../../shared/host/openExternalUrl';

/** What the system's browser was given: a checkout or the billing portal. */
export type HandoffKind = 'checkout' | 'portal';

/** The line the window shows while the browser holds the payment provider's page. */
export const handoffNotice: Record<HandoffKind, string> = {
  checkout:
    'The payment continues in your browser. Come back to this window when it is done: your plan is shown here.',
  portal:
    'Your subscription opens in your browser. Come back to this window when you are done: your plan is shown here.',
};

/**
 * Sends the window to a payment provider's page. In a browser the page
 * replaces the app; in the desktop window the system's browser opens it
 * and the window stays, so it says where the payment went and calls
 * `onReturn` each time the window is shown or focused again, until
 * `settled` changes (the subscription the window holds is another one).
 * One return often fires both events, so `onReturn` should skip a read
 * already under way (as `useSubscriptionRead`'s read does).
 */
export function useBrowserHandoff(onReturn: () => void, settled: unknown) {
  const [pending, setPending] = useState<HandoffKind | null>(null);
  const [heldAtHandoff, setHeldAtHandoff] = useState<unknown>(null);
  if (pending && settled !== heldAtHandoff) setPending(null);

  const returned = useRef(onReturn);
  useEffect(() => {
    returned.current = onReturn;
  }, [onReturn]);

  const handOff = useCallback(
    (url: string, kind: HandoffKind) => {
      if (isDesktopHost()) {
        setHeldAtHandoff(settled);
        setPending(kind);
      }
      void openExternalUrl(url, { webTarget: '_self' });
    },
    [settled],
  );

  useEffect(() => {
    if (!pending) return;
    const back = () => {
      if (document.visibilityState !== 'hidden') returned.current();
    };
    window.addEventListener('focus', back);
    document.addEventListener('visibilitychange', back);
    return () => {
      window.removeEventListener('focus', back);
      document.removeEventListener('visibilitychange', back);
    };
  }, [pending]);

  return { pending, notice: pending ? handoffNotice[pending] : null, handOff };
}
