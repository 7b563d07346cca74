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

/** A handoff whose browser could not be opened: the system's reason and the address to open by hand. */
export interface HandoffFailure {
  kind: HandoffKind;
  error: string;
  url: string;
}

interface Handoff {
  kind: HandoffKind;
  url: string;
  error: string | null;
}

/**
 * Sends the window to a payment provider's page. In a browser the page
 * replaces the app; in the desktop window the system's browser opens it
 * and the window stays, so it says where the payment went and calls
 * `onReturn` each time the window is shown or focused again, until
 * `settled` changes (the subscription the window holds is another one).
 * When the system cannot open its browser, the window says why instead and
 * offers the address to open by hand (and still reads the plan on return).
 * One return often fires both events, so `onReturn` should skip a read
 * already under way (as `useSubscriptionRead`'s read does).
 */
export function useBrowserHandoff(onReturn: () => void, settled: unknown) {
  const [handoff, setHandoff] = useState<Handoff | null>(null);
  const [heldAtHandoff, setHeldAtHandoff] = useState<unknown>(null);
  if (handoff && settled !== heldAtHandoff) setHandoff(null);

  const returned = useRef(onReturn);
  useEffect(() => {
    returned.current = onReturn;
  }, [onReturn]);

  const handOff = useCallback(
    (url: string, kind: HandoffKind) => {
      if (!isDesktopHost()) {
        void openExternalUrl(url, { webTarget: '_self' });
        return;
      }
      const attempt: Handoff = { kind, url, error: null };
      setHeldAtHandoff(settled);
      setHandoff(attempt);
      void (async () => {
        const error = await openExternalUrl(url, { webTarget: '_self' });
        if (error) setHandoff((current) => (current === attempt ? { ...attempt, error } : current));
      })();
    },
    [settled],
  );

  const pending = handoff?.kind ?? null;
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

  const failure: HandoffFailure | null =
    handoff?.error != null ? { kind: handoff.kind, error: handoff.error, url: handoff.url } : null;
  return {
    pending,
    notice: handoff && !failure ? handoffNotice[handoff.kind] : null,
    failure,
    handOff,
  };
}
