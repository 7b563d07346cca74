// A screen's module that can be fetched before its route renders.

import { lazy, useEffect, useReducer, useState, type ComponentType, type ReactNode } from 'react';

type ScreenModule<P> = { default: ComponentType<P> };

/**
 * A module that can be fetched ahead, and the component that shows it.
 *
 * `Screen` renders the module's component as soon as it is here. One that
 * was asked for ahead and is on its way shows `placeholder` until it comes,
 * without suspending: React holds back the reveal of a Suspense boundary
 * until 300 ms after the last fallback it showed, so a workspace whose module
 * came while the space page showed its own fallback waited for that timer
 * with everything else ready; an arrival here is an ordinary update,
 * committed at once. One that nobody asked for yet suspends, as a lazy
 * screen does, so a navigation to it keeps the screen it leaves until it is
 * here. A module that could not be had is thrown to the route's error
 * screen.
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

  // The lazy screen of a module nobody had asked for when it first rendered.
  // Once made it is what every mount renders, so that a screen never changes
  // type under itself.
  let suspending: ComponentType<P> | undefined;
  const lazyScreen = () => (suspending ??= lazy(fetchOnce));

  function Screen(props: P) {
    const [, arrived] = useReducer((count: number) => count + 1, 0);
    const [failure, setFailure] = useState<{ error: unknown } | null>(null);
    const Shown = suspending ?? loaded?.default ?? (pending ? undefined : lazyScreen());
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
