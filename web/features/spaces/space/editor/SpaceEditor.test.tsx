import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import toast from 'react-hot-toast';
import type { Space } from '../../../../data/records';
import { installFakeApi } from '../../../../test/fakeApi';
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

const api = installFakeApi();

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

  it('keeps the rows and their answers when the record comes again with the same links', async () => {
    const { replace } = renderEditor();
    await answer('https://one.test/', true);
    expect(urlInput(1).className).toBe('link-input valid');
    replace({ ...space, resources: space.resources!.map((resource) => ({ ...resource })) });
    expect(urlInput(1).className).toBe('link-input valid');
  });

  describe('saving against the revision it was made on', () => {
    const stale =
      'This space was changed elsewhere. Reload it to see the latest links, then save again.';

    function renderAt(revision: number | undefined) {
      const onDiscover = vi.fn();
      const loaded: Space = { ...space, revision };
      renderWithProviders(
        <SpaceEditor userSpace={loaded} onDiscover={onDiscover} onCancel={vi.fn()} />,
        { path: '/' },
      );
      return { onDiscover };
    }

    const saves = () =>
      api.requests.filter((request) => request.method === 'PUT').map((request) => request.body);

    it('names the loaded revision, then the one the first answer gave', async () => {
      api.answer = (request) =>
        request.method === 'PUT'
          ? {
              status: 200,
              body: { ...space, revision: (request.body as { revision: number }).revision + 1 },
            }
          : undefined;
      const { onDiscover } = renderAt(4);
      fireEvent.change(screen.getByLabelText('Space name'), { target: { value: 'Renamed' } });
      fireEvent.change(screen.getByLabelText('Title of link 1'), { target: { value: 'First' } });
      fireEvent.click(screen.getByRole('button', { name: 'Save' }));
      await waitFor(() => expect(onDiscover).toHaveBeenCalled());
      expect(saves()).toEqual([
        { title: 'Renamed', revision: 4 },
        { resources: [{ title: 'First', url: 'https://one.test/' }], revision: 5 },
      ]);
    });

    it('sends no revision for a space loaded without one', async () => {
      const { onDiscover } = renderAt(undefined);
      fireEvent.change(screen.getByLabelText('Space name'), { target: { value: 'Renamed' } });
      fireEvent.click(screen.getByRole('button', { name: 'Save' }));
      await waitFor(() => expect(onDiscover).toHaveBeenCalled());
      expect(saves()).toEqual([{ title: 'Renamed' }]);
    });

    it('keeps the edits and shows why when the space changed elsewhere', async () => {
      api.answer = (request) =>
        request.method === 'PUT'
          ? { status: 409, body: { success: false, error: stale } }
          : undefined;
      const { onDiscover } = renderAt(7);
      fireEvent.change(screen.getByLabelText('Title of link 1'), { target: { value: 'Mine' } });
      fireEvent.click(screen.getByRole('button', { name: 'Save' }));
      await waitFor(() => expect(toast.error).toHaveBeenCalledWith(stale));
      expect(onDiscover).not.toHaveBeenCalled();
      expect((screen.getByLabelText('Title of link 1') as HTMLInputElement).value).toBe('Mine');
      expect(saves()).toEqual([
        { resources: [{ title: 'Mine', url: 'https://one.test/' }], revision: 7 },
      ]);
    });
  });
});
