function fakeMatchMedia(matches: (query: string) => boolean): typeof window.matchMedia {
  return (query: string) =>
    ({
      matches: matches(query),
      media: query,
      onchange: null,
      addEventListener: () => undefined,
      removeEventListener: () => undefined,
      addListener: () => undefined,
      removeListener: () => undefined,
      dispatchEvent: () => false,
    }) as MediaQueryList;
}

/** jsdom has no media queries: by default none of them matches. */
export const matchNoMedia = fakeMatchMedia(() => false);

/**
 * A `matchMedia` that answers width queries as a window of the given width
 * would, so that width-dependent layouts can be rendered in unit tests.
 */
export function matchMediaAtWidth(width: number): typeof window.matchMedia {
  return fakeMatchMedia((query) =>
    query
      .split(/\s+and\s+/)
      .map((part) => /\((min|max)-width:\s*([\d.]+)px\)/.exec(part))
      .every((match) => {
        if (!match) return false;
        const limit = Number(match[2]);
        return match[1] === 'min' ? width >= limit : width <= limit;
      }),
  );
}
