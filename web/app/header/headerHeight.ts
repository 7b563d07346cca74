import { useLayoutEffect, type RefObject } from 'react';

/**
 * The custom property that holds the top bar's height, so that what a screen
 * fixes below it (a drawer, its overlay) starts where the bar ends however
 * many rows the bar takes at the window's width. Unset where no bar is shown.
 */
export const headerHeightProperty = '--app-header-height';

/** Keeps the root's height property at the height of the bar behind `bar`. */
export function useHeaderHeightProperty(bar: RefObject<HTMLElement | null>) {
  useLayoutEffect(() => {
    const element = bar.current;
    if (!element) return undefined;
    const root = document.documentElement;
    const update = () => root.style.setProperty(headerHeightProperty, `${element.offsetHeight}px`);
    update();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(update);
    observer?.observe(element);
    return () => {
      observer?.disconnect();
      root.style.removeProperty(headerHeightProperty);
    };
  }, [bar]);
}
