// A screen's module that can be fetched before its route renders.

import type { ComponentType } from 'react';

type ScreenModule = { default: ComponentType<never> };

/**
 * A module that can be fetched ahead. `load` is what the route's lazy
 * component calls: once the module is here it is handed over at once (a
 * thenable that answers before `then` returns), so the route renders without
 * suspending, rather than showing its empty fallback for a moment.
 */
export function aheadOfTime<M extends ScreenModule>(fetchModule: () => Promise<M>) {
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
