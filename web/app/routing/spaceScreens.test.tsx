import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import type { UnknownAction } from '@reduxjs/toolkit';
import { describe, expect, it, vi } from 'vitest';
import type { Resource, Space } from '../../data/records';
import { installFakeApi, type RecordedRequest } from '../../test/fakeApi';
import { renderWithProviders } from '../../test/renderWithProviders';
import { settle } from '../../test/fakeEventSource';
import { fakeSignInClient } from '../../test/signIn';
import { createAppStore } from '../store';
import SpaceRoute from './SpaceRoute';
import { spaceScreens } from './spaceScreens';

vi.mock('react-hot-toast', () => {
  const toast = Object.assign(vi.fn(), {
    success: vi.fn(),
    error: vi.fn(),
    loading: vi.fn(),
  });
  return { default: toast, toast };
});

// The page's own tests look at what it hands the workspace, not at the workspace itself.
vi.mock('../../features/workspace/ResourceWorkspace', () => ({
  default: function ResourceWorkspace({
    resourceId,
    userSpace,
    viewType,
  }: {
    resourceId: string;
    userSpace: Space | null;
    viewType: string;
  }) {
    const resource = userSpace?.resources?.find((one: Resource) => one.id === resourceId);
    return (
      <div data-screen="ResourceWorkspace">
        <p data-link={resource?.link ?? ''} data-view={viewType} />
      </div>
    );
  },
}));

const api = installFakeApi();

function space(id: string, owner = 'u-1'): Space {
  return {
    id,
    title: `Space ${id}`,
    user: { id: owner, name: 'Ada', email: 'ada@example.com' },
    sharingSetting: { isPublic: true, sharedUsers: [], sharedTeams: [] },
    resources: [
      {
        id: `${id}-r1`,
        title: 'First',
        link: 'https://one.example.test/',
        resourceType: 'webpage',
      },
      {
        id: `${id}-r2`,
        title: 'Second',
        link: 'https://two.example.test/',
        resourceType: 'webpage',
      },
    ],
  };
}

function answerSpaces(request: RecordedRequest) {
  const match = /^\/(?:public\/)?spaces\/([^/?]+)/.exec(request.url);
  if (request.method === 'GET' && match) return { status: 200, body: space(match[1]!) };
  return undefined;
}

function renderPage(path: string) {
  const store = createAppStore();
  const seen: string[] = [];
  const dispatch = store.dispatch;
  store.dispatch = ((action: UnknownAction) => {
    if (typeof action === 'object') seen.push(action.type);
    return dispatch(action);
  }) as typeof store.dispatch;
  const routes = [
    {
      path: '/open-space/:spaceId',
      element: <SpaceRoute isPublic={false} />,
      children: spaceScreens,
    },
    { path: '/public/spaces/:spaceId', element: <SpaceRoute isPublic />, children: spaceScreens },
  ];
  const view = renderWithProviders(routes, { path, store, signIn: fakeSignInClient().client });
  return { ...view, seen };
}

const workspace = () => document.querySelector('[data-screen="ResourceWorkspace"] p');

describe('the space page', () => {
  it('opens the resource a deep link names in the map view, after clearing the old analysis', async () => {
    api.answer = answerSpaces;
    const { store, seen } = renderPage('/open-space/s1/s1-r2');
    await waitFor(() => expect(workspace()).not.toBeNull());
    expect(workspace()!.getAttribute('data-view')).toBe('mindmap');
    expect(workspace()!.getAttribute('data-link')).toBe('https://two.example.test/');
    expect(store.getState().resources.currentResource?.id).toBe('s1-r2');
    const reset = seen.filter((type) =>
      ['resource/clearAllAnalyses', 'memory/clearMemory', 'resource/setCurrentResource'].includes(
        type,
      ),
    );
    expect(reset.slice(0, 3)).toEqual([
      'resource/clearAllAnalyses',
      'memory/clearMemory',
      'resource/setCurrentResource',
    ]);
    expect(api.requests.map((r) => r.url)).toEqual(['/spaces/s1']);
  });

  it('shows the gallery for a resource id that is not in the space', async () => {
    api.answer = answerSpaces;
    const { store } = renderPage('/open-space/s1/elsewhere');
    await waitFor(() => expect(store.getState().spaces.currentSpace?.id).toBe('s1'));
    await waitFor(() => expect(document.querySelector('.resource-gallery')).not.toBeNull());
    expect(store.getState().resources.currentResource).toBeNull();
  });

  it('loads a public space by its token and keeps the token on the paths it builds', async () => {
    api.answer = answerSpaces;
    const { router } = renderPage('/public/spaces/s1/s1-r1?token=tok%2F1');
    await waitFor(() => expect(workspace()).not.toBeNull());
    expect(api.requests[0]!.url).toBe('/public/spaces/s1/?token=tok%2F1');
    // The same space without the token in the address: the page still holds it.
    await act(() => router.navigate('/public/spaces/s1/s1-r2'));
    await act(async () => {
      screen.getByRole('button', { name: /Space s1/ }).click();
    });
    expect(router.state.location.pathname + router.state.location.search).toBe(
      '/public/spaces/s1?token=tok%2F1',
    );
  });

  it('drops the token when another space is shown', async () => {
    api.answer = answerSpaces;
    const { router } = renderPage('/public/spaces/s1/s1-r1?token=tok');
    await waitFor(() => expect(workspace()).not.toBeNull());
    await act(() => router.navigate('/public/spaces/s2/s2-r1'));
    await waitFor(() =>
      expect(workspace()?.getAttribute('data-link')).toBe('https://one.example.test/'),
    );
    await waitFor(() => expect(api.requests.at(-1)!.url).toBe('/spaces/s2'));
    await act(async () => {
      screen.getByRole('button', { name: /Space s2/ }).click();
    });
    expect(router.state.location.pathname + router.state.location.search).toBe('/public/spaces/s2');
  });

  it('reports a space it cannot load once and stays', async () => {
    const toast = (await import('react-hot-toast')).default;
    api.answer = () => ({ status: 404, body: { error: 'Space not found' } });
    renderPage('/open-space/missing');
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith('Failed to load space'));
    expect(document.querySelector('.loading-spinner')).toBeNull();
  });

  it('lets the owner rename the open resource, sending only a changed title', async () => {
    const toast = (await import('react-hot-toast')).default;
    api.answer = (request) => {
      if (request.method === 'PUT')
        return { status: 200, body: { ...space('s1').resources![1], title: 'Renamed' } };
      return answerSpaces(request);
    };
    const { store } = renderPage('/open-space/s1/s1-r2');
    store.dispatch({
      type: 'users/getUserProfile/fulfilled',
      payload: { id: 'u-1', email: 'ada@example.com', name: 'Ada', createdAt: '' },
    });
    const edit = await screen.findByRole('button', { name: 'Edit title' });
    await act(async () => edit.click());
    const input = screen.getByLabelText('Edit resource title');
    await act(async () => {
      fireEvent.change(input, { target: { value: ' Second ' } });
      fireEvent.keyDown(input, { key: 'Enter' });
    });
    expect(api.requests.filter((r) => r.method === 'PUT')).toEqual([]);
    await act(async () => screen.getByRole('button', { name: 'Edit title' }).click());
    await act(async () => {
      fireEvent.change(screen.getByLabelText('Edit resource title'), {
        target: { value: 'Renamed' },
      });
      fireEvent.click(screen.getByRole('button', { name: 'Save title' }));
    });
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('Title updated'));
    const put = api.requests.find((r) => r.method === 'PUT')!;
    expect([put.url, put.body]).toEqual(['/resources/s1-r2', { title: 'Renamed' }]);
    expect(store.getState().resources.currentResource?.title).toBe('Renamed');
    expect(screen.getByText('Renamed')).toBeTruthy();
  });

  it('offers no rename or delete to a reader', async () => {
    api.answer = answerSpaces;
    const { store } = renderPage('/open-space/s1/s1-r2');
    store.dispatch({
      type: 'users/getUserProfile/fulfilled',
      payload: { id: 'someone-else', email: 'bo@example.com', name: 'Bo', createdAt: '' },
    });
    await waitFor(() => expect(workspace()).not.toBeNull());
    expect(screen.queryByRole('button', { name: 'Edit title' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Delete resource' })).toBeNull();
  });
});

describe('opening a resource', () => {
  type View = ReturnType<typeof renderPage>;
  interface OpenCase {
    start: string;
    /** Waits for the screen the open starts from; the count starts after it. */
    shown?: () => Promise<void>;
    open?: (view: View) => Promise<void>;
  }

  const secondCardButton = () =>
    document.querySelector('.resource-card[data-resource-id="s1-r2"] .resource-button');
  const shownLink = (link: string) =>
    waitFor(() => expect(workspace()?.getAttribute('data-link')).toBe(link));

  // The store changes an open makes, counted from the moment it starts.
  const resetsAfter = (seen: string[], from: number) => {
    const since = seen.slice(from);
    return {
      analyses: since.filter((type) => type === 'resource/clearAllAnalyses').length,
      memory: since.filter((type) => type === 'memory/clearMemory').length,
      current: since.filter((type) => type === 'resource/setCurrentResource').length,
    };
  };

  const cases: [string, OpenCase][] = [
    ['at its address, typed or shared', { start: '/open-space/s1/s1-r2' }],
    [
      'from its card in the gallery',
      {
        start: '/open-space/s1',
        shown: () => waitFor(() => expect(secondCardButton()).not.toBeNull()),
        open: () =>
          act(async () => {
            fireEvent.click(secondCardButton()!);
          }),
      },
    ],
    [
      "at its address while another resource's workspace is shown",
      {
        start: '/open-space/s1/s1-r1',
        shown: () => shownLink('https://one.example.test/'),
        open: ({ router }) => act(() => router.navigate('/open-space/s1/s1-r2')),
      },
    ],
  ];

  it.each(cases)('resets the analysis and memory state once, %s', async (_, how) => {
    api.answer = answerSpaces;
    const view = renderPage(how.start);
    await how.shown?.();
    const before = view.seen.length;
    await how.open?.(view);
    await shownLink('https://two.example.test/');
    expect(view.router.state.location.pathname).toBe('/open-space/s1/s1-r2');
    await act(settle);
    expect(view.store.getState().resources.currentResource?.id).toBe('s1-r2');
    expect(resetsAfter(view.seen, before)).toEqual({ analyses: 1, memory: 1, current: 1 });
  });
});
