/*
 * The modules of the signed-in frame and of the home screen, which the
 * sign-in screen fetches ahead: after "Continue" the home then needs no
 * further script, only its data.
 */

import type { ComponentType } from 'react';

type ScreenModule = { default: ComponentType<never> };

/**
 * A module that can be fetched ahead. `load` is what the route's lazy
 * component calls: once the module is here it is handed over at once (a
 * thenable that answers before `then` returns), so the route renders without
 * suspending, rather than showing its empty fallback for a moment.
 */
function aheadOfTime<M extends ScreenModule>(fetchModule: () => Promise<M>) {
  let loaded: M | undefined;
  let pending: Promise<M> | undefined;
  const fetchOnce = () =>
    (pending ??= fetchModule().then(
      (module) => (loaded = module),
      (error: unknown) => {
        pending = undefined;
        throw error;
      },
    ));
  return {
    load: (): Promise<M> => {
      const module = loaded;
      if (!module) return fetchOnce();
      return { then: (resolve: (value: M) => unknown) => resolve(module) } as Promise<M>;
    },
    fetch: fetchOnce,
  };
}

const mainLayout = aheadOfTime(() => import('../layouts/MainLayout'));
const homePage = aheadOfTime(() => import('../../features/home/HomePage'));

export const loadMainLayout = mainLayout.load;
export const loadHomePage = homePage.load;

/**
 * Fetches the frame and the home once the page is idle, so that the
 * sign-in screen paints first. Answers the function that calls it off when
 * it has not started yet.
 */
export function preloadSignedInHome(): () => void {
  const load = () => {
    // A module that cannot be had now is asked for again when its route renders.
    void mainLayout.fetch().catch(() => undefined);
    void homePage.fetch().catch(() => undefined);
  };
  if (typeof window.requestIdleCallback === 'function') {
    const handle = window.requestIdleCallback(load, { timeout: 1000 });
    return () => window.cancelIdleCallback(handle);
  }
  const handle = window.setTimeout(load, 0);
  return () => window.clearTimeout(handle);
}
