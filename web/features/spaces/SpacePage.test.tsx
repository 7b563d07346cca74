import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { readFileSync } from 'node:fs';
import toast from 'react-hot-toast';
import { useOutletContext, useParams } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Resource, Space } from '../../data/records';
import { userThunks } from '../../data/users/userSlice';
import { installFakeApi, type FakeAnswer, type RecordedRequest } from '../../test/fakeApi';
import { installFakeIntersectionObserver } from '../../test/fakeIntersectionObserver';
import { matchMediaAtWidth } from '../../test/matchMedia';
import { renderWithProviders } from '../../test/renderWithProviders';
import { sheetAtWidth } from '../../test/sheetAtWidth';
import { fakeSignInClient } from '../../test/signIn';
import SpacePage from './SpacePage';
import type { SpaceOutletContext, SpaceWorkspace } from './spaceOutlet';

vi.mock('react-hot-toast', () => {
  const toast = Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn(), loading: vi.fn() });
  return { default: toast, toast };
});

const api = installFakeApi();

const owner = { id: 'u1', email: 'ann@example.test', name: 'Ann', createdAt: '' };
const visitor = { id: 'u2', email: 'bob@example.test', name: 'Bob', createdAt: '' };

const resources: Resource[] = [
  {
    id: 'r1',
    title: 'Bravo talk',
    link: 'https://example.test/1',
    resourceType: 'webpage',
    updatedAt: '2025-01-02T00:00:00Z',
  },
  {
    id: 'r2',
    title: 'Alpha notes',
    link: 'https://example.test/2',
    resourceType: 'webpage',
    updatedAt: '2025-01-01T00:00:00Z',
  },
];

function theSpace(): Space {
  return {
    id: 's1',
    title: 'Jazz',
    user: { id: 'u1', name: 'Ann', email: owner.email },
    sharingSetting: { isPublic: true, sharedUsers: [], sharedTeams: [] },
    resources: resources.map((resource) => ({ ...resource })),
  };
}

/** Stands for the resource workspace: says what it was given, and asks for views. */
const FakeWorkspace: SpaceWorkspace = ({ resourceId, viewType, setViewType, onDeleteResource }) => (
  <section aria-label="Workspace" data-resource={resourceId} data-view={viewType}>
    <button type="button" onClick={() => setViewType('questions')}>
      Show questions
    </button>
    {onDeleteResource && (
      <button type="button" onClick={() => onDeleteResource(resourceId)}>
        Workspace delete
      </button>
    )}
  </section>
);

/** What the app's child route shows below the header. */
function Screen() {
  const { resourceId = '' } = useParams();
  const { gallery, resourceStatus, Workspace, workspace } = useOutletContext<SpaceOutletContext>();
  if (resourceStatus === 'absent') return gallery;
  if (resourceStatus === 'opening') return <p>Opening resource</p>;
  return <Workspace key={resourceId} resourceId={resourceId} {...workspace} />;
}

let served: (request: RecordedRequest) => FakeAnswer | undefined = () => undefined;

beforeEach(() => {
  installFakeIntersectionObserver();
  vi.stubGlobal('scrollTo', vi.fn());
  served = () => undefined;
  api.answer = (request) => {
    const special = served(request);
    if (special) return special;
    if (request.method === 'GET' && request.url.endsWith('/playlists'))
      return { status: 200, body: [] };
    if (request.method === 'GET' && request.url.includes('/spaces/s1'))
      return { status: 200, body: theSpace() };
    return undefined;
  };
});
afterEach(() => vi.clearAllMocks());

function renderPage(path: string, user = owner) {
  const children = [
    { index: true, element: <Screen /> },
    { path: ':resourceId', element: <Screen /> },
  ];
  const view = renderWithProviders(
    [
      {
        path: '/open-space/:spaceId',
        element: <SpacePage isPublic={false} workspace={FakeWorkspace} />,
        children,
      },
      {
        path: '/public/spaces/:spaceId',
        element: <SpacePage isPublic workspace={FakeWorkspace} />,
        children,
      },
    ],
    { path, signIn: fakeSignInClient().client },
  );
  act(() => {
    view.store.dispatch(userThunks.getUserProfile.fulfilled(user as never, 'req', user.email));
  });
  return view;
}

const workspace = () => screen.findByRole('region', { name: 'Workspace' });
const galleryTitles = () =>
  [
    ...document.querySelectorAll('.resource-info > .resource-title > h3, .leaderboard-item .title'),
  ].map((node) => node.textContent);

describe('SpacePage', () => {
  it('opens the resource the address names in the map view, and the breadcrumb leads back to the gallery', async () => {
    const { router, store } = renderPage('/open-space/s1/r1');
    const shown = await workspace();
    expect(shown).toHaveAttribute('data-resource', 'r1');
    expect(shown).toHaveAttribute('data-view', 'mindmap');
    expect(store.getState().resources.currentResource?.id).toBe('r1');
    expect(screen.getByText('Bravo talk')).toBeInTheDocument();

    // A view chosen in the workspace is kept until another resource opens.
    await userEvent.click(screen.getByRole('button', { name: 'Show questions' }));
    expect(await workspace()).toHaveAttribute('data-view', 'questions');
    await act(() => router.navigate('/open-space/s1/r2'));
    await waitFor(async () => expect(await workspace()).toHaveAttribute('data-resource', 'r2'));
    expect(await workspace()).toHaveAttribute('data-view', 'mindmap');
    expect(store.getState().resources.currentResource?.id).toBe('r2');

    await userEvent.click(screen.getByRole('button', { name: /Jazz/ }));
    await waitFor(() => expect(router.state.location.pathname).toBe('/open-space/s1'));
    expect(await screen.findByRole('heading', { name: 'Jazz' })).toBeInTheDocument();
    expect(screen.queryByRole('region', { name: 'Workspace' })).toBeNull();
    expect(store.getState().resources.currentResource).toBeNull();
  });

  it('renames the open resource with Enter and restores the title on Escape', async () => {
    let sent: unknown;
    served = (request) => {
      if (request.method !== 'PUT' || request.url !== '/resources/r1') return undefined;
      sent = request.body;
      return { status: 200, body: { ...resources[0], title: 'Bravo, renamed' } };
    };
    renderPage('/open-space/s1/r1');
    await workspace();
    await userEvent.click(screen.getByRole('button', { name: 'Edit title' }));
    const input = screen.getByRole('textbox', { name: 'Edit resource title' });
    expect(input).toHaveValue('Bravo talk');
    await userEvent.clear(input);
    await userEvent.type(input, 'Scratch{Escape}');
    expect(screen.queryByRole('textbox', { name: 'Edit resource title' })).toBeNull();
    expect(screen.getByText('Bravo talk')).toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: 'Edit title' }));
    const again = screen.getByRole('textbox', { name: 'Edit resource title' });
    expect(again).toHaveValue('Bravo talk');
    await userEvent.clear(again);
    await userEvent.type(again, '  Bravo, renamed {Enter}');
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('Title updated'));
    expect(sent).toEqual({ title: 'Bravo, renamed' });
    expect(await screen.findByText('Bravo, renamed')).toBeInTheDocument();
    expect(screen.queryByRole('textbox', { name: 'Edit resource title' })).toBeNull();
  });

  it('deletes the open resource after the confirmation, reloads the space and goes to the gallery', async () => {
    served = (request) => (request.method === 'DELETE' ? { status: 200, body: {} } : undefined);
    const { router } = renderPage('/open-space/s1/r1');
    await workspace();
    await userEvent.click(screen.getByRole('button', { name: 'Delete resource' }));
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByText(/Are you sure you want to delete this resource/)).toBeTruthy();
    const loadsBefore = api.requests.filter((r) => r.url === '/spaces/s1').length;
    await userEvent.click(within(dialog).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(router.state.location.pathname).toBe('/open-space/s1'));
    expect(toast.success).toHaveBeenCalledWith('Resource deleted');
    expect(api.requests.filter((r) => r.method === 'DELETE').map((r) => r.url)).toEqual([
      'resources/r1',
    ]);
    expect(api.requests.filter((r) => r.url === '/spaces/s1').length).toBe(loadsBefore + 1);
  });

  it('offers a visitor neither renaming nor deleting, and keeps the share token in every address', async () => {
    const { router } = renderPage('/public/spaces/s1?token=t0k', visitor);
    expect(await screen.findByRole('heading', { name: 'Jazz' })).toBeInTheDocument();
    expect(api.requests.some((r) => r.url.startsWith('/public/spaces/s1/'))).toBe(true);
    expect(screen.queryByRole('button', { name: 'Select' })).toBeNull();
    await act(() => router.navigate('/public/spaces/s1/r1?token=t0k'));
    const shown = await workspace();
    expect(within(shown).queryByRole('button', { name: 'Workspace delete' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Edit title' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Delete resource' })).toBeNull();
    // The address without the token still goes back with it.
    await act(() => router.navigate('/public/spaces/s1/r1'));
    await userEvent.click(screen.getByRole('button', { name: /Jazz/ }));
    await waitFor(() => expect(router.state.location.pathname).toBe('/public/spaces/s1'));
    expect(router.state.location.search).toBe('?token=t0k');
  });

  it('sorts, switches the layout and toggles select mode of the gallery from the header', async () => {
    renderPage('/open-space/s1');
    await screen.findByRole('heading', { name: 'Jazz' });
    await waitFor(() => expect(galleryTitles()).toEqual(['Bravo talk', 'Alpha notes']));
    await userEvent.click(screen.getByRole('button', { name: 'Sort: Date (newest first)' }));
    await userEvent.click(screen.getByRole('menuitem', { name: 'Title (A\u2013Z)' }));
    await waitFor(() => expect(galleryTitles()).toEqual(['Alpha notes', 'Bravo talk']));
    expect(screen.getByRole('button', { name: 'Sort: Title (A\u2013Z)' })).toBeInTheDocument();

    expect(screen.getByRole('button', { name: 'Grid view' })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
    await userEvent.click(screen.getByRole('button', { name: 'List view' }));
    expect(screen.getByRole('button', { name: 'List view' })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
    expect(document.querySelector('.leaderboard-item')).not.toBeNull();

    await userEvent.click(screen.getByRole('button', { name: 'Select' }));
    expect(screen.getByRole('button', { name: 'Cancel' })).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.getByRole('button', { name: 'Select' })).toBeInTheDocument();
  });

  it('opens the space editor from the header and closes it again', async () => {
    renderPage('/open-space/s1');
    await screen.findByRole('heading', { name: 'Jazz' });
    await userEvent.click(screen.getByRole('button', { name: 'Edit' }));
    expect(await screen.findByRole('textbox', { name: 'Space name' })).toHaveValue('Jazz');
    await userEvent.click(screen.getByRole('button', { name: 'Cancel and close' }));
    await waitFor(() => expect(screen.queryByRole('textbox', { name: 'Space name' })).toBeNull());
  });
});

describe('the space page at 850 px', () => {
  // The gallery's sheets as a window of 850 px applies them.
  const sheets = [
    'web/features/spaces/gallery/filterSidebar.css',
    'web/features/spaces/gallery/resourceGallery.css',
  ].map((path) => sheetAtWidth(readFileSync(path, 'utf8'), 850));
  const matchMedia = window.matchMedia;
  afterEach(() => {
    window.matchMedia = matchMedia;
    document.head.querySelectorAll('style[data-gallery-sheet]').forEach((style) => style.remove());
  });

  it.each([
    ['the owner', '/open-space/s1', owner],
    ['a visitor of the public space', '/public/spaces/s1?token=t0k', visitor],
  ])(
    'keeps the filters for %s in a drawer as wide as its sidebar, opened by "Show filters", closed by the overlay and by Escape',
    async (_who, path, user) => {
      window.matchMedia = matchMediaAtWidth(850);
      const style = document.createElement('style');
      style.dataset.gallerySheet = '';
      style.textContent = sheets.join('\n');
      document.head.append(style);
      renderPage(path, user);
      await screen.findByRole('heading', { name: 'Jazz' });
      await waitFor(() => expect(galleryTitles()).toHaveLength(2));
      const panel = () => document.querySelector('.filters-panel') as HTMLElement;
      const look = (element: Element) => getComputedStyle(element);
      expect(look(panel()).position).toBe('fixed');
      expect(look(panel()).transform).toBe('translateX(-100%)');
      expect(document.querySelector('.filters-overlay')).toBeNull();

      const header = document.querySelector('.map-header') as HTMLElement;
      await userEvent.click(within(header).getByRole('button', { name: 'Show filters' }));
      expect(panel()).toHaveClass('filters-open');
      expect(look(panel()).transform).toBe('none');
      // The sidebar fills the drawer from its top: it slides with it, without a place of its own.
      const sidebar = panel().querySelector('.resource-filter-sidebar') as HTMLElement;
      expect(look(sidebar).position).toBe('static');
      expect(look(sidebar).width).toBe('100%');
      expect(look(panel()).width).toBe('300px');
      // It starts where the top bar ends (the bar keeps its height in the root's property).
      expect(look(panel()).top).toBe('var(--app-header-height, 64px)');
      const overlay = document.querySelector('.filters-overlay') as HTMLElement;
      expect(look(overlay).position).toBe('fixed');
      expect(Number(look(overlay).zIndex)).toBeLessThan(Number(look(panel()).zIndex));

      await userEvent.click(overlay);
      expect(panel()).not.toHaveClass('filters-open');
      expect(look(panel()).transform).toBe('translateX(-100%)');
      expect(document.querySelector('.filters-overlay')).toBeNull();

      await userEvent.click(within(header).getByRole('button', { name: 'Show filters' }));
      expect(panel()).toHaveClass('filters-open');
      await userEvent.keyboard('{Escape}');
      expect(panel()).not.toHaveClass('filters-open');
    },
  );
});
