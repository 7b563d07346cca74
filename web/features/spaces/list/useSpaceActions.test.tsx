import { act, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import toast from 'react-hot-toast';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Space } from '../../../data/records';
import { installFakeApi } from '../../../test/fakeApi';
import { withProviders } from '../../../test/renderWithProviders';
import { useSpaceActions } from './useSpaceActions';

const api = installFakeApi();
afterEach(() => vi.restoreAllMocks());

const listed: Space[] = [{ id: 'a b', title: 'Jazz' }];

function renderActions() {
  const { store, wrapper: Providers } = withProviders();
  let router: ReturnType<typeof createMemoryRouter> | undefined;
  const wrapper = ({ children }: { children: ReactNode }) => {
    router ??= createMemoryRouter([{ path: '*', element: children }], {
      initialEntries: ['/spaces'],
    });
    return (
      <Providers>
        <RouterProvider router={router} />
      </Providers>
    );
  };
  const view = renderHook(() => useSpaceActions(listed), { wrapper });
  return { ...view, store, router: () => router! };
}

describe('useSpaceActions', () => {
  it('opens a listed space and ignores one it does not list', () => {
    const { result, store, router } = renderActions();
    act(() => result.current.handleOpenSpace('missing'));
    expect(router().state.location.pathname).toBe('/spaces');
    act(() => result.current.handleOpenSpace('a b'));
    expect(store.getState().spaces.currentSpace).toEqual(listed[0]);
    expect(router().state.location.pathname).toBe('/open-space/a%20b');
  });

  it.each([
    [200, 'success', 'Rename space title successfully!', 'Delete space successfully!'],
    [
      500,
      'error',
      'Failed to rename space. Please try again.',
      'Failed to delete space. Please try again.',
    ],
  ] as const)('answers %i with the %s toasts', async (status, kind, renamed, deleted) => {
    const shown = vi.spyOn(toast, kind);
    api.answer = () => ({ status, body: { id: 'a b', title: 'New' } });
    const { result } = renderActions();
    await act(() => result.current.handleRenameSpace('a b', 'New'));
    await act(() => result.current.handleDeleteSpace('a b'));
    expect(shown.mock.calls.map((call) => call[0])).toEqual([renamed, deleted]);
    expect(
      api.requests.map((r) => `${r.method} ${r.url} ${JSON.stringify(r.body ?? null)}`),
    ).toEqual(['PUT /spaces/a%20b {"title":"New"}', 'DELETE /spaces/a%20b null']);
  });
});
