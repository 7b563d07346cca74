import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { previewLoadLimitMs as limit } from './loadLimit';
import { useRetriedLoad } from './useRetriedLoad';

/** A step of a page's or a video's load, then what the pane shows and has told after it. */
type Step = [
  action: { wait: number } | 'retry' | 'loaded' | { key: string },
  expected: { gaveUp: boolean; tries?: number; gaveUps?: number; loadings?: number },
];

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('a page or video load under the load limit', () => {
  it.each<[string, Step[]]>([
    [
      'a try that never settles is given up at the limit, and said once',
      [
        [{ wait: limit - 1 }, { gaveUp: false, gaveUps: 0 }],
        [{ wait: 1 }, { gaveUp: true, gaveUps: 1 }],
        [{ wait: limit * 2 }, { gaveUp: true, gaveUps: 1 }],
      ],
    ],
    [
      '"Try again" starts the next try, brings the loading text back and waits a full limit afresh',
      [
        [{ wait: limit }, { gaveUp: true, tries: 0, gaveUps: 1, loadings: 0 }],
        ['retry', { gaveUp: false, tries: 1, loadings: 1 }],
        [{ wait: limit - 1 }, { gaveUp: false, gaveUps: 1 }],
        [{ wait: 1 }, { gaveUp: true, tries: 1, gaveUps: 2, loadings: 1 }],
      ],
    ],
    [
      'a new address while waiting waits a full limit afresh',
      [
        [{ wait: limit - 1 }, { gaveUp: false }],
        [{ key: 'b' }, { gaveUp: false, tries: 0 }],
        [{ wait: limit - 1 }, { gaveUp: false, gaveUps: 0 }],
        [{ wait: 1 }, { gaveUp: true, gaveUps: 1 }],
      ],
    ],
    [
      'a try that loads within the limit is never given up',
      [
        [{ wait: limit - 1 }, { gaveUp: false }],
        ['loaded', { gaveUp: false }],
        [{ wait: limit * 2 }, { gaveUp: false, gaveUps: 0 }],
      ],
    ],
    [
      'a load of the try given up does not settle the next one',
      [
        [{ wait: limit }, { gaveUp: true }],
        ['loaded', { gaveUp: false, gaveUps: 1 }],
        ['retry', { gaveUp: false, tries: 1 }],
        [{ wait: limit }, { gaveUp: true, gaveUps: 2 }],
      ],
    ],
  ])('%s', async (_, steps) => {
    const onGaveUp = vi.fn();
    const onLoading = vi.fn();
    let loadedTry: number | null = null;
    let key = 'a';
    const { result, rerender } = renderHook(
      ({ key }: { key: string }) =>
        useRetriedLoad(key, (tries) => loadedTry === tries, onGaveUp, onLoading),
      { initialProps: { key: 'a' } },
    );
    for (const [action, expected] of steps) {
      if (action === 'retry') act(() => result.current.retry());
      else if (action === 'loaded') {
        loadedTry = result.current.tries;
        rerender({ key });
      } else if ('key' in action) {
        key = action.key;
        rerender({ key });
      } else await act(() => vi.advanceTimersByTimeAsync(action.wait));
      expect(result.current.gaveUp).toBe(expected.gaveUp);
      if (expected.tries !== undefined) expect(result.current.tries).toBe(expected.tries);
      if (expected.gaveUps !== undefined) expect(onGaveUp).toHaveBeenCalledTimes(expected.gaveUps);
      if (expected.loadings !== undefined)
        expect(onLoading).toHaveBeenCalledTimes(expected.loadings);
    }
  });
});
