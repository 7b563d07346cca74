/**
 * A `matchMedia` for jsdom that answers width queries as a window of the
 * given width would, so that the header's layouts can be rendered in units.
 */
export function matchMediaAtWidth(width: number): typeof window.matchMedia {
  return (query: string) => {
    const matches = query
      .split(/\s+and\s+/)
      .map((part) => /\((min|max)-width:\s*([\d.]+)px\)/.exec(part))
      .every((match) => {
        if (!match) return false;
        const limit = Number(match[2]);
        return match[1] === 'min' ? width >= limit : width <= limit;
      });
    return {
      matches,
      media: query,
      onchange: null,
      addEventListener: () => undefined,
      removeEventListener: () => undefined,
      addListener: () => undefined,
      removeListener: () => undefined,
      dispatchEvent: () => false,
    } as MediaQueryList;
  };
}
