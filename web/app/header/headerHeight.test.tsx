import { act, cleanup, render } from '@testing-library/react';
import { useRef } from 'react';
import { afterEach, expect, it, vi } from 'vitest';
import { headerHeightProperty, useHeaderHeightProperty } from './headerHeight';

afterEach(cleanup);

function Bar({ height }: { height: number }) {
  const bar = useRef<HTMLElement>(null);
  useHeaderHeightProperty(bar);
  return (
    <header
      ref={(node) => {
        if (node)
          Object.defineProperty(node, 'offsetHeight', { configurable: true, get: () => height });
        bar.current = node;
      }}
    />
  );
}

it('holds the bar height on the root while the bar is shown, follows its resizes and clears it after', () => {
  let resized: ResizeObserverCallback = () => undefined;
  vi.stubGlobal(
    'ResizeObserver',
    class {
      constructor(callback: ResizeObserverCallback) {
        resized = callback;
      }
      observe() {}
      disconnect() {}
    },
  );
  const root = document.documentElement.style;
  const { rerender, unmount } = render(<Bar height={114} />);
  expect(root.getPropertyValue(headerHeightProperty)).toBe('114px');

  rerender(<Bar height={64} />);
  act(() => resized([], {} as ResizeObserver));
  expect(root.getPropertyValue(headerHeightProperty)).toBe('64px');

  unmount();
  expect(root.getPropertyValue(headerHeightProperty)).toBe('');
  vi.unstubAllGlobals();
});
