import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Space } from '../../../../data/records';
import { renderWithProviders } from '../../../../test/renderWithProviders';
import { SpaceEditor } from './SpaceEditor';

vi.mock('react-hot-toast', () => {
  const toast = Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn(), loading: vi.fn() });
  return { default: toast, toast };
});

const space: Space = {
  id: 's1',
  title: 'Reading',
  resources: [{ id: 'r1', title: 'One', link: 'https://one.test/', resourceType: 'webpage' }],
};

/** Each probe waits until the test answers it. */
const pending = new Map<string, (ok: boolean) => void>();

beforeEach(() => {
  pending.clear();
  vi.stubGlobal(
    'fetch',
    vi.fn(
      (address: string, init: RequestInit) =>
        new Promise((resolve, reject) => {
          pending.set(address, (ok) =>
            ok ? resolve(new Response(null)) : reject(new TypeError('refused')),
          );
          init.signal?.addEventListener('abort', () => reject(new Error('aborted')));
        }),
    ),
  );
});
afterEach(() => vi.unstubAllGlobals());

/** The editor with the space record held in state, which `replace` swaps as the store would. */
function renderEditor() {
  let replace: (next: Space) => void = () => undefined;
  function Holder() {
    const [userSpace, setUserSpace] = useState(space);
    replace = setUserSpace;
    return <SpaceEditor userSpace={userSpace} onDiscover={vi.fn()} onCancel={vi.fn()} />;
  }
  renderWithProviders(<Holder />, { path: '/' });
  return { replace: (next: Space) => act(() => replace(next)) };
}

const urlInput = (n: number) => screen.getByLabelText(`URL of link ${n}`) as HTMLInputElement;
const answer = async (address: string, ok: boolean) => {
  await waitFor(() => expect(pending.has(address)).toBe(true));
  await act(async () => pending.get(address)!(ok));
};

describe('the space editor', () => {
  it('gives a probe answer to the row it was sent for, wherever that row has moved', async () => {
    renderEditor();
    await answer('https://one.test/', true);
    fireEvent.click(screen.getByRole('button', { name: 'Add more links' }));
    fireEvent.change(urlInput(1), { target: { value: 'slow.test/page' } });
    await waitFor(() => expect(pending.has('https://slow.test/page')).toBe(true));

    // A new row goes first: the slow row moves down to the second place.
    fireEvent.click(screen.getByRole('button', { name: 'Add more links' }));
    await answer('https://slow.test/page', true);
    expect(urlInput(2).className).toBe('link-input valid');
    expect(urlInput(2).value).toBe('slow.test/page');
    expect(urlInput(1).className).toBe('link-input');
    expect(urlInput(3).className).toBe('link-input valid');
  });

  it('drops the answer of a probe whose row changed its URL meanwhile', async () => {
    renderEditor();
    await answer('https://one.test/', true);
    fireEvent.change(urlInput(1), { target: { value: 'https://two.test/' } });
    await waitFor(() => expect(pending.has('https://two.test/')).toBe(true));
    fireEvent.change(urlInput(1), { target: { value: 'https://three.test/' } });
    // The first probe was aborted; its late answer finds no row of its own.
    await act(async () => pending.get('https://two.test/')!(true));
    expect(urlInput(1).className).toBe('link-input invalid');
    await answer('https://three.test/', false);
    expect(urlInput(1).className).toBe('link-input invalid');
    expect(
      screen.getByRole('status', { name: 'Link not reachable; it is saved anyway' }),
    ).toBeTruthy();
  });

  it('keeps edited rows when the space record is replaced, as a saved title does', async () => {
    const { replace } = renderEditor();
    fireEvent.change(screen.getByLabelText('Title of link 1'), { target: { value: 'Changed' } });
    replace({ ...space, title: 'Renamed' });
    expect((screen.getByLabelText('Title of link 1') as HTMLInputElement).value).toBe('Changed');
  });

  it('takes the rows of a replaced record while the rows are not edited', async () => {
    const { replace } = renderEditor();
    const reloaded: Space = {
      ...space,
      resources: [
        ...space.resources!,
        { id: 'r2', title: 'Two', link: 'https://two.test/', resourceType: 'webpage' },
      ],
    };
    replace(reloaded);
    expect(urlInput(2).value).toBe('https://two.test/');
  });
});
