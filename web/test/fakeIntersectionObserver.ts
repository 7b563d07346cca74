import { vi } from 'vitest';

/**
 * An IntersectionObserver stand-in for jsdom: nothing is in view until a
 * test says so with `bringIntoView`.
 */
export function installFakeIntersectionObserver() {
  const observed = new Map<Element, IntersectionObserverCallback>();
  class FakeObserver {
    constructor(private readonly callback: IntersectionObserverCallback) {}
    observe(element: Element) {
      observed.set(element, this.callback);
    }
    unobserve(element: Element) {
      observed.delete(element);
    }
    disconnect() {
      for (const [element, callback] of observed)
        if (callback === this.callback) observed.delete(element);
    }
    takeRecords() {
      return [];
    }
  }
  vi.stubGlobal('IntersectionObserver', FakeObserver);
  const report = (elements: Element[] | undefined, isIntersecting: boolean) => {
    for (const [element, callback] of [...observed]) {
      if (elements && !elements.some((e) => e === element || e.contains(element))) continue;
      callback(
        [{ isIntersecting, target: element } as IntersectionObserverEntry],
        {} as IntersectionObserver,
      );
    }
  };
  return {
    observedCount: () => observed.size,
    /** Reports the elements (all observed ones when none are given) as in view. */
    bringIntoView(elements?: Element[]) {
      report(elements, true);
    },
    /** Reports the elements (all observed ones when none are given) as out of view. */
    takeOutOfView(elements?: Element[]) {
      report(elements, false);
    },
  };
}
