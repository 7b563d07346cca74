import { act, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { Space } from '../../data/records';
import type * as Header from '../../features/spaces/space/SpaceHeader';
import { installFakeApi } from '../../test/fakeApi';
import { renderWithProviders } from '../../test/renderWithProviders';
import { fakeSignInClient } from '../../test/signIn';
import { createAppStore } from '../store';
import SpaceRoute from './SpaceRoute';
import { spaceScreens } from './spaceScreens';

vi.mock('react-hot-toast', () => {
  const toast = Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn(), loading: vi.fn() });
  return { default: toast, toast };
});

type Props = Record<string, unknown>;
// What the page hands its header and its workspace, as last rendered.
const seen = vi.hoisted(() => ({ header: {} as Props, workspace: null as Props | null }));

vi.mock('../../features/workspace/ResourceWorkspace', () => ({
  default: function ResourceWorkspace(props: Props) {
    seen.workspace = props;
    return <div data-screen="ResourceWorkspace" />;
  },
}));

vi.mock('../../features/spaces/space/SpaceHeader', async (importOriginal) => {
  const header = await importOriginal<typeof Header>();
  function SpaceHeader(props: Props) {
    seen.header = props;
    return null;
  }
  return { ...header, SpaceHeader };
});

const api = installFakeApi();

const space: Space = {
  id: 's1',
  title: 'Space s1',
  user: { id: 'u-1', name: 'Ada', email: 'ada@example.com' },
  sharingSetting: { isPublic: true, sharedUsers: [], sharedTeams: [] },
  resources: [
    { id: 'r1', title: 'First', link: 'https://one.example.test/', resourceType: 'webpage' },
  ],
};

async function openResource(path: string, userId?: string) {
  api.answer = (request) =>
    request.method === 'GET' ? { status: 200, body: structuredClone(space) } : undefined;
  const store = createAppStore();
  if (userId)
    store.dispatch({
      type: 'users/getUserProfile/fulfilled',
      payload: { id: userId, email: 'ada@example.com', name: 'Ada', createdAt: '' },
    });
  renderWithProviders(
    [
      {
        path: '/open-space/:spaceId',
        element: <SpaceRoute isPublic={false} />,
        children: spaceScreens,
      },
      { path: '/public/spaces/:spaceId', element: <SpaceRoute isPublic />, children: spaceScreens },
    ],
    { path, store, signIn: fakeSignInClient().client },
  );
  await waitFor(() => expect(seen.workspace?.viewType).toBe('mindmap'));
  return () => seen.workspace!;
}

describe("the space page's graph tab and the workspace's callbacks", () => {
  it('keeps the graph tab, takes one given with a view change, and lets the workspace set it', async () => {
    const workspace = await openResource('/open-space/s1/r1', 'u-1');
    expect(workspace().mindmapGraphTab).toBe('signal');

    const onViewTypeChange = seen.header
      .onViewTypeChange as Header.SpaceHeaderProps['onViewTypeChange'];
    act(() => onViewTypeChange('highlights', { graphTab: 'question' }));
    expect(workspace()).toMatchObject({ viewType: 'highlights', mindmapGraphTab: 'question' });
    act(() => onViewTypeChange('questions'));
    expect(workspace()).toMatchObject({ viewType: 'questions', mindmapGraphTab: 'question' });

    act(() => (workspace().onMindmapGraphTabChange as (tab: string) => void)('signal'));
    expect(workspace().mindmapGraphTab).toBe('signal');
  });

  it.each([
    ['the owner', '/open-space/s1/r1', 'u-1', true],
    ['a reader', '/open-space/s1/r1', 'u-2', false],
    ['the owner on the public page', '/public/spaces/s1/r1?token=t', 'u-1', false],
  ])(
    'hands the workspace the resource of the address, and the space settings to %s: %s',
    async (_, path, user, settings) => {
      const workspace = await openResource(path, user);
      await waitFor(() => expect(typeof workspace().onSpaceSettings === 'function').toBe(settings));
      expect(workspace().resourceId).toBe('r1');
    },
  );
});
