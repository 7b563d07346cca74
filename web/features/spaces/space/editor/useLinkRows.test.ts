import { act, renderHook, waitFor } from '@testing-library/react';
import type { KeyboardEvent } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Space } from '../../../../data/records';
import { useLinkRows } from './useLinkRows';

// A probe's answer that lands while the page has not drawn since (a busy
// machine) must still stand when the owner acts on the rows as last drawn.

const space: Space = {
  id: 's1',
  title: 'Reading',
  resources: [
    { id: 'r1', title: 'One', link: 'https://one.test/', resourceType: 'webpage' },
    { id: 'r2', title: 'Two', link: 'https://two.test/', resourceType: 'webpage' },
  ],
};

/** Each probe waits until the test answers it. */
let answerProbe: Map<string, () => void>;
let probed: string[];
beforeEach(() => {
  answerProbe = new Map();
  probed = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(
      (address: string) =>
        new Promise<Response>((resolve) => {
          probed.push(address);
          answerProbe.set(address, () => resolve(new Response(null)));
        }),
    ),
  );
});
afterEach(() => vi.unstubAllGlobals());

const arrowDown = { key: 'ArrowDown', preventDefault: () => {} } as KeyboardEvent;

describe('a probe answer that lands before the rows are drawn again', () => {
  it.each([
    ['a row is added on top', (links: ReturnType<typeof useLinkRows>) => links.addRow()],
    [
      'a title is typed',
      (links: ReturnType<typeof useLinkRows>) => links.changeRow(1, { title: 'Second' }),
    ],
    ['a row is moved', (links: ReturnType<typeof useLinkRows>) => links.onHandleKey(0)(arrowDown)],
    ['the other row is removed', (links: ReturnType<typeof useLinkRows>) => links.removeRow(1)],
  ])('stands, and the row is not probed again, when %s', async (_, act_on) => {
    const { result } = renderHook(() => useLinkRows(space));
    await waitFor(() => expect(probed).toHaveLength(2), { timeout: 5000 });
    const drawn = result.current;

    await act(async () => {
      answerProbe.get('https://one.test/')!();
      // The answer is taken, but nothing is drawn inside this act.
      await new Promise((settled) => setTimeout(settled, 0));
      act_on(drawn);
    });

    const one = result.current.rows.find((row) => row.url === 'https://one.test/')!;
    expect(one.status).toEqual({ isValid: true, isChecking: false, isAccessible: true });
    answerProbe.get('https://two.test/')!();
    await waitFor(() =>
      expect(result.current.rows.every((row) => !row.status.isChecking)).toBe(true),
    );
    expect(probed).toEqual(['https://one.test/', 'https://two.test/']);
  });
});
