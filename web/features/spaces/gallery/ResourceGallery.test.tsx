import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import toast from 'react-hot-toast';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { userThunks } from '../../../data/users/userSlice';
import type { Resource, Space } from '../../../data/records';
import { setCurrentSpace } from '../../../data/spaces/spacesSlice';
import { installFakeApi } from '../../../test/fakeApi';
import { renderWithProviders } from '../../../test/renderWithProviders';
import ResourceGallery, { type ResourceGalleryProps } from './ResourceGallery';
import { installFakeIntersectionObserver } from '../../../test/fakeIntersectionObserver';

vi.mock('react-hot-toast', () => ({ default: { success: vi.fn(), error: vi.fn() } }));

const api = installFakeApi();

function resources(n: number, start = 1): Resource[] {
  return Array.from({ length: n }, (_, i) => {
    const k = start + i;
    return {
      id: `r${k}`,
      title: `Resource ${String(k).padStart(3, '0')}`,
      link: `https://example.test/${k}`,
      resourceType: 'webpage',
      updatedAt: new Date(Date.UTC(2025, 0, 1) + k * 60000).toISOString(),
    };
  });
}

const owner = { id: 'u1', email: 'ann@example.test', name: 'Ann', createdAt: '' };

function setup(list: Resource[], props: Partial<ResourceGalleryProps> = {}) {
  const space: Space = {
    id: 's1',
    title: 'Space',
    user: { id: 'u1', name: 'Ann', email: '' },
    resources: list,
  };
  const baseProps: ResourceGalleryProps = {
    viewMode: 'card',
    sortOption: 'title-asc',
    selectMode: false,
    onSelectModeChange: vi.fn(),
    openSidebar: false,
    setOpenSideBar: vi.fn(),
    onSpaceSettings: vi.fn(),
    onResourceSelect: vi.fn(),
    setViewType: vi.fn(),
    setSelectedLink: vi.fn(),
    ...props,
  };
  let setProps: (next: Partial<ResourceGalleryProps>) => void = () => undefined;
  function Harness() {
    const [overrides, setOverrides] = useState<Partial<ResourceGalleryProps>>({});
    setProps = setOverrides;
    return <ResourceGallery {...baseProps} {...overrides} />;
  }
  const view = renderWithProviders(<Harness />, { path: '/open-space/s1' });
  act(() => {
    view.store.dispatch(userThunks.getUserProfile.fulfilled(owner as never, 'req', owner.email));
    view.store.dispatch(setCurrentSpace(space));
  });
  const rerenderWith = (next: Partial<ResourceGalleryProps>) => act(() => setProps(next));
  return { ...view, props: baseProps, rerenderWith };
}

const shownTitles = () =>
  [
    ...document.querySelectorAll('.resource-info > .resource-title > h3, .leaderboard-item .title'),
  ].map((node) => node.textContent);
const rangeText = () => screen.queryByText(/^\d+–\d+ of \d+$/)?.textContent ?? null;

beforeEach(() => {
  installFakeIntersectionObserver();
  vi.stubGlobal('scrollTo', vi.fn());
  api.answer = (request) => {
    if (request.method === 'GET' && request.url.endsWith('/playlists'))
      return { status: 200, body: [] };
    return undefined;
  };
  vi.mocked(toast.success).mockClear();
  vi.mocked(toast.error).mockClear();
});
afterEach(() => vi.unstubAllGlobals());

describe('paging', () => {
  it('fifty resources make one page and no pager; fifty-one make two', async () => {
    const view = setup(resources(50));
    expect(document.querySelectorAll('.resource-card')).toHaveLength(50);
    expect(rangeText()).toBeNull();
    view.unmount();
    setup(resources(51));
    expect(rangeText()).toBe('1–50 of 51');
    expect(screen.getByRole('button', { name: 'Previous page' })).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: 'Next page' }));
    expect(rangeText()).toBe('51–51 of 51');
    expect(shownTitles()).toEqual(['Resource 051']);
    expect(screen.getByRole('button', { name: 'Next page' })).toBeDisabled();
  });

  it('a sort change goes back to page 1; a view change keeps the page', () => {
    const view = setup(resources(120));
    fireEvent.click(screen.getByRole('button', { name: 'Next page' }));
    fireEvent.click(screen.getByRole('button', { name: 'Next page' }));
    expect(rangeText()).toBe('101–120 of 120');
    view.rerenderWith({ viewMode: 'list' });
    expect(rangeText()).toBe('101–120 of 120');
    expect(document.querySelector('.leaderboard-item .rank')).toHaveTextContent('#1');
    view.rerenderWith({ viewMode: 'list', sortOption: 'title-desc' });
    expect(rangeText()).toBe('1–50 of 120');
  });

  it('deleting every resource of the last page shows the new last page, not an empty one', async () => {
    setup(resources(51));
    fireEvent.click(screen.getByRole('button', { name: 'Next page' }));
    fireEvent.click(screen.getByRole('button', { name: 'Actions for Resource 051' }));
    fireEvent.click(await screen.findByRole('menuitem', { name: 'Delete' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(document.querySelectorAll('.resource-card')).toHaveLength(50));
    expect(screen.queryByText('No resources found')).toBeNull();
    expect(rangeText()).toBeNull();
    expect(api.requests.some((r) => r.method === 'DELETE' && r.url === 'resources/r51')).toBe(true);
  });
});

describe('deleting', () => {
  it('a failed single delete tells the user and keeps the resource', async () => {
    setup(resources(3));
    api.answer = (request) =>
      request.method === 'DELETE' ? { status: 500, body: { error: 'boom' } } : undefined;
    fireEvent.click(screen.getByRole('button', { name: 'Actions for Resource 002' }));
    fireEvent.click(await screen.findByRole('menuitem', { name: 'Delete' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith('Failed to delete resource'));
    expect(shownTitles()).toContain('Resource 002');
  });

  it('bulk delete stops at the first failure and says how many went', async () => {
    const view = setup(resources(3), { selectMode: true });
    for (const title of ['Resource 001', 'Resource 002', 'Resource 003']) {
      const tile = document.querySelector(
        `[data-resource-id="r${title.slice(-1)}"]`,
      ) as HTMLElement;
      fireEvent.click(within(tile).getByRole('button', { name: 'Select' }));
    }
    expect(screen.getByText('3 selected')).toBeInTheDocument();
    api.answer = (request) =>
      request.method === 'DELETE' && request.url === 'resources/r2' ? { status: 500 } : undefined;
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    const dialog = await screen.findByRole('dialog');
    expect(dialog).toHaveTextContent('Delete 3 selected resources? This cannot be undone.');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete' }));
    await waitFor(() =>
      expect(toast.error).toHaveBeenCalledWith(
        'Failed to delete some resources: 1 of 3 deleted, the rest kept',
      ),
    );
    const deletes = api.requests.filter((r) => r.method === 'DELETE').map((r) => r.url);
    expect(deletes).toEqual(['resources/r1', 'resources/r2']);
    expect(shownTitles()).toEqual(['Resource 002', 'Resource 003']);
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    // What went left the selection, so trying again deletes only the rest.
    expect(screen.getByText('2 selected')).toBeInTheDocument();
    api.answer = () => undefined;
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('Deleted 2 resources'));
    expect(view.props.onSelectModeChange).toHaveBeenCalledWith(false);
  });
});

describe('filters and owner controls', () => {
  const mixed: Resource[] = [
    {
      id: 'y',
      title: 'Video',
      link: 'https://youtu.be/abcdefghijk',
      resourceType: 'youtube',
      tagHighlights: { ai: { count: 2 } },
    },
    { id: 'p', title: 'Paper', link: 'https://example.test/a.pdf', resourceType: 'pdf' },
    {
      id: 'w',
      title: 'Page',
      link: 'https://example.test/w',
      resourceType: 'webpage',
      tagHighlights: { ai: { count: 1 } },
    },
  ];

  it('types and tags narrow the list; a tag changes the type counts', async () => {
    setup(mixed);
    fireEvent.click(screen.getByRole('button', { name: 'Filter by PDFs, 1 items' }));
    expect(shownTitles()).toEqual(['Paper']);
    fireEvent.click(screen.getByRole('button', { name: 'Expand tags (1 tags)' }));
    fireEvent.click(screen.getByRole('button', { name: 'Filter by tag ai, 3 items' }));
    expect(screen.getByRole('button', { name: 'Filter by PDFs, 0 items' })).toBeInTheDocument();
    expect(screen.getByText('No resources found')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Filter by All resources, 2 items' }));
    expect(shownTitles()).toEqual(['Page', 'Video']);
  });

  it('the public view keeps the clone button and hides settings, selection and playlist editing', async () => {
    const inPlaylist = mixed.map((resource) =>
      resource.id === 'p' ? { ...resource, playlists: [{ id: 'pl1', name: 'Week 1' }] } : resource,
    );
    api.answer = (request) => {
      if (request.url.startsWith('/public/spaces/s1/playlists/pl1'))
        return { status: 200, body: { id: 'pl1', name: 'Week 1', resources: [{ id: 'p' }] } };
      if (request.url.startsWith('/public/spaces/s1/playlists'))
        return { status: 200, body: [{ id: 'pl1', name: 'Week 1', resourceCount: 1 }] };
      return { status: 403, body: {} };
    };
    setup(inPlaylist, { isPublic: true, selectMode: true, accessToken: 'tok en' });
    expect(screen.getByRole('button', { name: 'Clone space' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Space settings' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Create new playlist' })).toBeNull();
    // The visitor sees the space's playlists, read only, through the share link.
    const item = await screen.findByRole('button', { name: 'Filter by playlist Week 1, 1 items' });
    expect(screen.queryByRole('button', { name: 'Options for Week 1' })).toBeNull();
    expect(api.requests.map((request) => request.url)).toEqual([
      '/public/spaces/s1/playlists?token=tok%20en',
    ]);
    // The card's chip filters as it does for the owner.
    const tile = document.querySelector('[data-resource-id="p"]') as HTMLElement;
    fireEvent.click(within(tile).getByRole('button', { name: 'Filter by playlist Week 1' }));
    await waitFor(() => expect(shownTitles()).toEqual(['Paper']));
    expect(item).toHaveAttribute('aria-pressed', 'true');
    expect(api.requests.map((request) => request.url)).toContain(
      '/public/spaces/s1/playlists/pl1?token=tok%20en',
    );
    fireEvent.click(within(tile).getByRole('button', { name: 'Select' }));
    expect(document.querySelector('.resource-gallery-selection-bar')).toBeNull();
  });

  it('a public space without playlists says "No playlists yet"', async () => {
    api.answer = (request) =>
      request.url.startsWith('/public/spaces/s1/playlists') ? { status: 200, body: [] } : undefined;
    setup(mixed, { isPublic: true, accessToken: 'tok' });
    expect(await screen.findByText('No playlists yet')).toBeInTheDocument();
    expect(screen.getByText('Playlists')).toBeInTheDocument();
    expect(api.requests.map((request) => request.url)).toEqual([
      '/public/spaces/s1/playlists?token=tok',
    ]);
  });

  it('without a space it says so', () => {
    renderWithProviders(<ResourceGallery {...({} as ResourceGalleryProps)} />, { path: '/' });
    expect(
      screen.getByText(
        'You do not have the permissions to open this space. Please contact the space owner.',
      ),
    ).toBeInTheDocument();
  });
});
