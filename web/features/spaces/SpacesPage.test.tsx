import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import toast from 'react-hot-toast';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { FocusGoal } from '../../data/focus/userMemory';
import type { Space } from '../../data/records';
import { installFakeApi, type FakeAnswer, type RecordedRequest } from '../../test/fakeApi';
import { renderWithProviders } from '../../test/renderWithProviders';
import SpacesPage from './SpacesPage';

const api = installFakeApi();
afterEach(() => vi.restoreAllMocks());

const me = { id: 'u1', email: 'me@example.test', name: 'Me', createdAt: '2025-01-01T00:00:00Z' };

function space(id: string, daysOld: number, extra: Partial<Space> = {}): Space {
  return {
    id,
    title: `Space ${id}`,
    updatedAt: new Date(Date.now() - daysOld * 86_400_000).toISOString(),
    user: { id: 'u1', name: 'Me', email: me.email },
    ...extra,
  };
}

interface Backend {
  own: Space[];
  shared?: Space[];
  ownTotal?: number;
  goals?: FocusGoal[];
  answer?: (request: RecordedRequest) => FakeAnswer | undefined;
}

function serve({ own, shared = [], ownTotal, goals = [], answer }: Backend) {
  api.answer = (request) => {
    const special = answer?.(request);
    if (special) return special;
    const paging = (total: number) => ({ page: 1, limit: 100, total, totalPages: 1 });
    if (request.url.startsWith('/spaces/user/u1'))
      return { status: 200, body: { data: own, pagination: paging(ownTotal ?? own.length) } };
    if (request.url.startsWith('/spaces/shared-with/u1'))
      return { status: 200, body: { data: shared, pagination: paging(shared.length) } };
    if (request.url.startsWith('/user-memory')) return { status: 200, body: { data: goals } };
    if (request.method === 'DELETE') return { status: 200, body: {} };
    return { status: 404, body: { error: 'not served' } };
  };
}

function renderPage(path = '/spaces') {
  const view = renderWithProviders([{ path: '/spaces', element: <SpacesPage /> }], { path });
  view.store.dispatch({ type: 'users/getUserProfile/fulfilled', payload: me });
  return view;
}

const cardTitles = () =>
  Array.from(document.querySelectorAll('.compact-space-card .space-title')).map(
    (title) => title.textContent,
  );

describe('SpacesPage', () => {
  it('shows a space listed both as own and as shared once', async () => {
    const both = space('b', 2);
    serve({ own: [space('a', 1), both], shared: [{ ...both }, space('c', 3)] });
    renderPage();
    await screen.findByText('Space a');
    expect(cardTitles()).toEqual(['Space a', 'Space b', 'Space c']);
  });

  it('takes the focus from the address and replaces the address', async () => {
    serve({ own: [space('a', 1)] });
    const { store, router } = renderPage('/spaces?focus=__recent__');
    await waitFor(() => expect(router.state.location.search).toBe(''));
    expect(router.state.historyAction).toBe('REPLACE');
    expect(store.getState().spaces.activeFocusId).toBe('__recent__');
    expect(await screen.findByRole('heading', { name: 'Focused on Recent' })).toBeInTheDocument();
  });

  it('counts every listed space and pages through the longer list', async () => {
    serve({ own: [space('a', 1)], ownTotal: 250 });
    const { store } = renderPage();
    await screen.findByText('250 spaces');
    expect(screen.getByText('1–100 of 250')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Previous page' })).toBeDisabled();
    await userEvent.click(screen.getByRole('button', { name: 'Next page' }));
    expect(store.getState().spaces.pagination.page).toBe(2);
    await waitFor(() =>
      expect(api.requests.some((r) => r.url.includes('/spaces/user/u1?page=2'))).toBe(true),
    );
  });

  it.each([
    ['zzz', 'No spaces match your search'],
    ['', 'No spaces found'],
  ])('with the search %j and nothing listed says %s', async (query, text) => {
    serve({ own: query ? [space('a', 1)] : [] });
    const { store } = renderPage();
    store.dispatch({ type: 'spaces/setSearchQuery', payload: query });
    expect(await screen.findByRole('heading', { name: text })).toBeInTheDocument();
  });

  it('stops a bulk delete at the first failure and keeps the spaces not deleted selected', async () => {
    const failed = vi.spyOn(toast, 'error');
    serve({
      own: [space('a', 1), space('b', 2), space('c', 3)],
      answer: (request) =>
        request.method === 'DELETE' && request.url === '/spaces/b'
          ? { status: 500, body: { error: 'disk full' } }
          : undefined,
    });
    renderPage();
    await screen.findByText('Space a');
    await userEvent.click(screen.getByRole('button', { name: 'Select' }));
    for (const name of ['Space a', 'Space b', 'Space c']) {
      const card = screen.getByText(name).closest('.compact-space-card') as HTMLElement;
      await userEvent.click(within(card).getByRole('button', { name: 'Select' }));
    }
    expect(screen.getByText('3 spaces selected')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Delete' }));
    const dialog = screen.getByRole('dialog');
    expect(
      within(dialog).getByText('Delete 3 selected spaces? This cannot be undone.'),
    ).toBeTruthy();
    await userEvent.click(within(dialog).getByRole('button', { name: 'Delete' }));

    await waitFor(() => expect(failed).toHaveBeenCalledWith('Failed to delete some spaces'));
    const deletes = api.requests.filter((r) => r.method === 'DELETE').map((r) => r.url);
    expect(deletes).toEqual(['/spaces/a', '/spaces/b']);
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    expect(screen.getByText('2 spaces selected')).toBeInTheDocument();
    expect(cardTitles()).toEqual(['Space b', 'Space c']);
  });

  it('leaves select mode when the search text changes, and counts one space in the singular', async () => {
    serve({ own: [space('a', 1), space('b', 2)] });
    const { store } = renderPage();
    await screen.findByText('Space a');
    await userEvent.click(screen.getByRole('button', { name: 'Select' }));
    const card = screen.getByText('Space a').closest('.compact-space-card') as HTMLElement;
    await userEvent.click(within(card).getByRole('button', { name: 'Select' }));
    expect(screen.getByText('1 space selected')).toBeInTheDocument();
    store.dispatch({ type: 'spaces/setSearchQuery', payload: 'Space' });
    await waitFor(() => expect(screen.queryByText('1 space selected')).toBeNull());
    expect(screen.getByRole('button', { name: 'Select' })).toBeInTheDocument();
  });

  it('pins the selection to a goal, reorders at once, and unpin is offered only under a goal', async () => {
    const succeeded = vi.spyOn(toast, 'success');
    const model = { keywords: [{ term: 'jazz', weight: 10 }] };
    let pinned: string[] = [];
    const goals = () => [
      { id: 'g1', payload: { shortName: 'Jazz', model, pinnedSpaceIds: pinned } },
    ];
    serve({
      own: [space('jazz', 1, { title: 'Jazz harmony' }), space('cook', 2, { title: 'Cooking' })],
      answer: (request) => {
        if (request.url === '/user-memory/g1/focus-spaces/pin') {
          pinned = (request.body as { spaceIds: string[] }).spaceIds;
          return { status: 200, body: { data: {} } };
        }
        if (request.url.startsWith('/user-memory')) return { status: 200, body: { data: goals() } };
        return undefined;
      },
    });
    const { store } = renderPage();
    await screen.findByText('Jazz harmony');
    store.dispatch({ type: 'spaces/setActiveFocusId', payload: 'g1' });
    await waitFor(() => expect(cardTitles()).toEqual(['Jazz harmony']));

    store.dispatch({ type: 'spaces/setActiveFocusId', payload: null });
    await waitFor(() => expect(cardTitles()).toEqual(['Jazz harmony', 'Cooking']));
    await userEvent.click(screen.getByRole('button', { name: 'Select' }));
    const cook = screen.getByText('Cooking').closest('.compact-space-card') as HTMLElement;
    await userEvent.click(within(cook).getByRole('button', { name: 'Select' }));
    await userEvent.click(screen.getByRole('button', { name: 'Pin to focus' }));
    expect(screen.getByRole('menuitem', { name: 'Unpin from focus' })).toHaveAttribute(
      'aria-disabled',
      'true',
    );
    await userEvent.click(screen.getByRole('menuitem', { name: 'Pin to focus' }));
    await userEvent.click(screen.getByRole('menuitem', { name: 'Jazz' }));
    await waitFor(() => expect(succeeded).toHaveBeenCalledWith('Added 1 space to "Jazz"'));
    expect(pinned).toEqual(['cook']);

    store.dispatch({ type: 'spaces/setActiveFocusId', payload: 'g1' });
    await waitFor(() => expect(cardTitles()).toEqual(['Cooking', 'Jazz harmony']));
  });
  it('opens the filter drawer from the filter button and closes it from the overlay', async () => {
    serve({ own: [space('a', 1)] });
    renderPage();
    await screen.findByText('Space a');
    const panel = () => document.querySelector('.filters-panel') as HTMLElement;
    expect(panel()).not.toHaveClass('filters-open');
    await userEvent.click(screen.getByRole('button', { name: 'Show filters' }));
    expect(panel()).toHaveClass('filters-open');
    expect(screen.getByRole('button', { name: 'Hide filters' })).toHaveAttribute(
      'aria-expanded',
      'true',
    );
    await userEvent.click(document.querySelector('.filters-overlay') as HTMLElement);
    expect(panel()).not.toHaveClass('filters-open');
    expect(document.querySelector('.filters-overlay')).toBeNull();
    expect(screen.getByRole('button', { name: 'Show filters' })).toHaveAttribute(
      'aria-expanded',
      'false',
    );
  });

  it.each([
    [null, 'All'],
    ['PRIVATE_SPACE', 'Private Spaces'],
    ['PUBLIC_SPACE', 'Public Spaces'],
  ])('titles the list under the filter %j as %s', async (filter, title) => {
    serve({ own: [space('a', 1)] });
    const { store } = renderPage();
    await screen.findByText('1 spaces');
    store.dispatch({ type: 'spaces/setActiveFilter', payload: filter });
    expect(await screen.findByRole('heading', { level: 1, name: title })).toBeInTheDocument();
  });

  it('deletes every selected space, says so and leaves the rest; the menu goes back and has no goals', async () => {
    const succeeded = vi.spyOn(toast, 'success');
    serve({ own: [space('a', 1), space('b', 2), space('c', 3)] });
    renderPage();
    await screen.findByText('Space a');
    await userEvent.click(screen.getByRole('button', { name: 'Select' }));
    for (const name of ['Space a', 'Space c']) {
      const card = screen.getByText(name).closest('.compact-space-card') as HTMLElement;
      await userEvent.click(within(card).getByRole('button', { name: 'Select' }));
    }
    await userEvent.click(screen.getByRole('button', { name: 'Pin to focus' }));
    await userEvent.click(screen.getByRole('menuitem', { name: 'Pin to focus' }));
    expect(screen.getByRole('menuitem', { name: 'No goals yet' })).toHaveAttribute(
      'aria-disabled',
      'true',
    );
    await userEvent.click(screen.getByRole('menuitem', { name: '← Back' }));
    expect(screen.getByRole('menuitem', { name: 'Unpin from focus' })).toBeInTheDocument();
    await userEvent.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('menu')).toBeNull());

    await userEvent.click(screen.getByRole('button', { name: 'Delete' }));
    const dialog = screen.getByRole('dialog');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(succeeded).toHaveBeenCalledWith('Deleted 2 spaces'));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(cardTitles()).toEqual(['Space b']);
    expect(screen.getByText('0 spaces selected')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.getByRole('button', { name: 'Select' })).toBeInTheDocument();
  });
});
