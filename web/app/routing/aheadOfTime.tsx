// A screen's module that can be fetched before its route renders.

import { useEffect, useReducer, useState, type ComponentType, type ReactNode } from 'react';

type ScreenModule<P> = { default: ComponentType<P> };

/**
 * A module that can be fetched ahead, and the component that shows it.
 *
 * `Screen` renders the module's component as soon as it is here; until then
 * it shows `placeholder` and asks for the module (once, however many mount),
 * never suspending. Router navigations run as transitions, and a screen that
 * suspended in one kept the screen it leaves on the page, live, until its
 * module came: a slow script left home's buttons pressable under the new
 * address. The placeholder also spares the reveal React holds back for a
 * Suspense boundary until 300 ms after the last fallback it showed: an
 * arrival here is an ordinary update, committed at once. A module that could
 * not be had is thrown to the route's error screen.
 */
export function aheadOfTime<P extends object>(
  fetchModule: () => Promise<ScreenModule<P>>,
  placeholder: ReactNode = null,
) {
  let loaded: ScreenModule<P> | undefined;
  let pending: Promise<ScreenModule<P>> | undefined;
  const fetchOnce = () =>
    (pending ??= fetchModule().then(
      (module) => (loaded = module),
      (error: unknown) => {
        pending = undefined;
        throw error;
      },
    ));

  function Screen(props: P) {
    const [, arrived] = useReducer((count: number) => count + 1, 0);
    const [failure, setFailure] = useState<{ error: unknown } | null>(null);
    const Shown = loaded?.default;
    const waiting = Shown === undefined;
    // Also when the module came between the render and this effect: the
    // placeholder shown then must give way to it.
    useEffect(() => {
      if (!waiting) return;
      let mounted = true;
      fetchOnce().then(
        () => mounted && arrived(),
        (error: unknown) => mounted && setFailure({ error }),
      );
      return () => {
        mounted = false;
      };
    }, [waiting]);
    if (failure) throw failure.error;
    return Shown ? <Shown {...props} /> : placeholder;
  }

  return { Screen, fetch: fetchOnce };
}
