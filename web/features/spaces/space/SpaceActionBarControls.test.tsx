import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import toast from 'react-hot-toast';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../../app/store';
import type { Resource, SharedUser, Space } from '../../../data/records';
import { setCurrentResource } from '../../../data/resources/resourceSlice';
import { setCurrentSpace } from '../../../data/spaces/spacesSlice';
import { userThunks } from '../../../data/users/userSlice';
import { installFakeApi, type RecordedRequest } from '../../../test/fakeApi';
import { renderWithProviders } from '../../../test/renderWithProviders';
import { fakeSignInClient, storeSession } from '../../../test/signIn';
import { SpaceActionBar } from './SpaceActionBar';

// What the owner and a visitor do with the space's bar: who is offered which
// control, inviting, the link's visibility, removing an invitee and cloning.

vi.mock('react-hot-toast', () => {
  const toast = Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn(), loading: vi.fn() });
  return { default: toast, toast };
});

const api = installFakeApi();

const bea: SharedUser = {
  userName: 'bea@example.com',
  inviteEmail: 'bea@example.com',
  invitationStatus: 'pending',
};
const space = (sharedUsers: SharedUser[] = []): Space => ({
  id: 's1',
  title: 'Focus',
  user: { id: 'u-1', name: 'Ada', email: 'ada@example.com' },
  sharingSetting: { isPublic: false, sharedUsers, sharedTeams: [] },
  resources: [],
});
const resource: Resource = {
  id: 'r1',
  title: 'R',
  link: 'https://example.com',
  resourceType: 'webpage',
};

function renderBar({
  userId = 'u-1',
  open = null as Resource | null,
  shared = [] as SharedUser[],
  onEdit = () => undefined,
} = {}) {
  storeSession();
  const store = createAppStore();
  store.dispatch(setCurrentSpace(space(shared)));
  if (open) store.dispatch(setCurrentResource(open));
  store.dispatch(
    userThunks.getUserProfile.fulfilled(
      { id: userId, name: 'Someone', email: `${userId}@example.com` } as never,
      'r',
      `${userId}@example.com`,
    ),
  );
  return renderWithProviders(
    <SpaceActionBar viewType="resource" onEdit={onEdit} spaceId="s1" isPublic={false} />,
    { store, signIn: fakeSignInClient().client, path: '/open-space/s1' },
  );
}

const sharing = (
  isPublic: boolean,
  sharedUsers: SharedUser[] = [],
): { status: number; body: unknown } => ({
  status: 200,
  body: { data: { sharingSetting: { isPublic, sharedUsers, sharedTeams: [] } } },
});
const changes = () => api.requests.filter((r) => r.method !== 'GET');
const named = (request: RecordedRequest) => `${request.method} ${request.url.replace(/^\//, '')}`;

beforeEach(() => vi.mocked(toast.success).mockClear());

describe('the controls each viewer is offered', () => {
  it('offers the owner Share and Edit over the gallery, and a visitor nothing', async () => {
    const user = userEvent.setup();
    const onEdit = vi.fn();
    const owner = renderBar({ onEdit });
    await user.click(screen.getByRole('button', { name: 'Edit' }));
    expect(onEdit).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: 'Share' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Clone Space' })).toBeNull();
    owner.unmount();

    renderBar({ userId: 'u-2' });
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('offers the owner of an open resource invitations, cloning and settings; a visitor cloning', async () => {
    const user = userEvent.setup();
    const onEdit = vi.fn();
    const owner = renderBar({
      open: resource,
      onEdit,
      shared: [bea, { ...bea, inviteEmail: 'cy@example.com' }],
    });
    expect(screen.getByRole('button', { name: 'Ada: share' })).toHaveTextContent('A');
    expect(screen.getByText('B')).toBeInTheDocument();
    expect(screen.getByText('+1')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Invite User' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Clone Space' })).toBeInTheDocument();
    const settings = screen.getByRole('button', { name: 'Settings' });
    await user.click(settings);
    expect(settings).toHaveClass('settings-active');
    await user.click(settings);
    expect(settings).not.toHaveClass('settings-active');
    expect(onEdit).toHaveBeenCalledTimes(2);
    // Enter on the owner's avatar opens the Share dialog.
    screen.getByRole('button', { name: 'Ada: share' }).focus();
    await user.keyboard('{Enter}');
    expect(await screen.findByRole('dialog')).toHaveTextContent('Invite by Email');
    owner.unmount();

    renderBar({ userId: 'u-2', open: resource });
    expect(screen.getByRole('button', { name: 'Clone Space' })).toBeInTheDocument();
    for (const name of ['Settings', 'Invite User', 'Ada: share'])
      expect(screen.queryByRole('button', { name })).toBeNull();
  });
});

describe('sharing a space', () => {
  it('invites a well-formed address only, and says when the invitation failed', async () => {
    const user = userEvent.setup();
    api.answer = (request) =>
      (request.body as { sharingSetting?: { sharedUsers?: string[] } })?.sharingSetting
        ?.sharedUsers?.[0] === 'fail@example.com'
        ? { status: 500, body: {} }
        : sharing(false, [bea]);
    renderBar();
    await user.click(screen.getByRole('button', { name: 'Share' }));
    const field = screen.getByRole('textbox', { name: 'Add people by email' });
    await user.type(field, 'not-an-address');
    await user.click(screen.getByRole('button', { name: 'Invite' }));
    expect(screen.getByText('Please enter a valid email address')).toBeInTheDocument();
    expect(changes()).toHaveLength(0);

    await user.clear(field);
    await user.type(field, ' bea@example.com {Enter}');
    await waitFor(() => expect(field).toHaveValue(''));
    expect(changes().map((r) => [named(r), r.body])).toEqual([
      [
        'POST spaces/s1/share',
        { sharingSetting: { isPublic: false, sharedUsers: ['bea@example.com'], sharedTeams: [] } },
      ],
    ]);
    expect(screen.queryByText('Please enter a valid email address')).toBeNull();

    await user.type(field, 'fail@example.com');
    await user.click(screen.getByRole('button', { name: 'Invite' }));
    expect(await screen.findByText('Failed to invite user. Please try again.')).toBeInTheDocument();
    expect(field).toHaveValue('fail@example.com');
  });

  it('makes the space public and back, with its link, and removes an invitee after confirmation', async () => {
    const user = userEvent.setup();
    api.answer = (request) => {
      if (request.url === '/spaces/s1/public') return { status: 200, body: 'http://x.test/p' };
      if (request.method === 'DELETE') return sharing(false, []);
      const body = request.body as { sharingSetting: { isPublic: boolean } };
      return sharing(body.sharingSetting.isPublic, [bea]);
    };
    renderBar({ open: resource, shared: [bea] });
    await user.click(screen.getByRole('button', { name: 'Invite User' }));
    const dialog = within(await screen.findByRole('dialog'));
    expect(dialog.queryByRole('button', { name: 'Copy Link' })).toBeNull();

    await user.click(dialog.getByRole('combobox', { name: 'Permission' }));
    await user.click(screen.getByRole('option', { name: 'Anyone with the link' }));
    expect(await dialog.findByRole('button', { name: 'Copy Link' })).toBeEnabled();
    expect(toast.success).toHaveBeenCalledWith('Space is now public');
    expect(api.requests.map(named)).toEqual(['POST spaces/s1/share', 'GET spaces/s1/public']);

    await user.click(dialog.getByRole('combobox', { name: 'Permission' }));
    await user.click(screen.getByRole('option', { name: 'Restricted' }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('Space is now restricted'));
    expect(dialog.queryByRole('button', { name: 'Copy Link' })).toBeNull();

    await user.click(dialog.getByRole('button', { name: 'Remove bea@example.com' }));
    const confirm = within(screen.getByRole('dialog', { name: 'Remove User from Space?' }));
    expect(
      confirm.getByText('Are you sure you want to remove bea@example.com from this space?'),
    ).toBeInTheDocument();
    await user.click(confirm.getByRole('button', { name: 'Remove' }));
    await waitFor(() =>
      expect(screen.queryByRole('dialog', { name: 'Remove User from Space?' })).toBeNull(),
    );
    expect(changes().at(-1)).toMatchObject({
      method: 'DELETE',
      url: '/spaces/s1/shared-users',
      body: { email: 'bea@example.com' },
    });
  });
});

describe('cloning a space', () => {
  it('clones after confirmation and opens the copy; Cancel clones nothing', async () => {
    const user = userEvent.setup();
    api.answer = (request) =>
      request.method === 'POST' ? { status: 200, body: { ...space(), id: 'copy/1' } } : undefined;
    const { router } = renderBar({ userId: 'u-2', open: resource });
    await user.click(screen.getByRole('button', { name: 'Clone Space' }));
    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(changes()).toHaveLength(0);

    await user.click(screen.getByRole('button', { name: 'Clone Space' }));
    expect(screen.getByRole('dialog', { name: 'Clone this space?' })).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Clone' }));
    await waitFor(() => expect(router.state.location.pathname).toBe('/open-space/copy%2F1'));
    expect(changes().map((r) => [named(r), r.body])).toEqual([
      ['POST spaces/s1/clone', { userId: 'u-2' }],
    ]);
    expect(toast.success).toHaveBeenCalledWith('Space cloned successfully!');
  });
});
