import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import toast from 'react-hot-toast';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../app/store';
import type { UserProfile } from '../../data/users/userRecords';
import type { OrgInvitation } from '../../data/organization/invitations';
import { installFakeApi, networkDown, type RecordedRequest } from '../../test/fakeApi';
import { renderWithProviders } from '../../test/renderWithProviders';
import OrganizationMembersPage from './OrganizationMembersPage';
import type { Organization } from './organizationSlice';

vi.mock('react-hot-toast', () => ({ default: { success: vi.fn(), error: vi.fn() } }));

const api = installFakeApi();

const newt: UserProfile = {
  id: 'u-newt',
  email: 'newt@example.com',
  name: 'Newt',
  createdAt: '2026-01-01T00:00:00Z',
};

const invitation = (id: string, orgName: string, orgRoles: string[]): OrgInvitation => ({
  id,
  orgId: `o-${id}`,
  orgName,
  orgRoles,
  status: 'pending',
  invitedBy: 'Olive',
});

const acme: Organization = {
  id: 'o-i1',
  orgName: 'Acme <i>Labs</i>',
  owner: { id: 'u-owner', name: 'Olive', email: 'olive@example.com' },
  members: [],
};

/**
 * A back end where Newt is invited by `invitations`; accepting one makes him
 * a member of Acme. `refuse` answers the accept and decline calls instead.
 */
function serve(
  invitations: OrgInvitation[] | 'failing',
  refuse?: (request: RecordedRequest) => ReturnType<NonNullable<typeof api.answer>>,
) {
  let joined = false;
  api.answer = (request) => {
    const { method, url } = request;
    if (url === '/members/invitations')
      return invitations === 'failing'
        ? { status: 500, body: { success: false, error: 'Broken' } }
        : { status: 200, body: { success: true, data: structuredClone(invitations) } };
    if (method === 'POST' && refuse) return refuse(request);
    if (method === 'POST' && url.endsWith('/accept')) {
      joined = true;
      return { status: 201, body: { success: true, data: { id: 'm-newt', status: 'active' } } };
    }
    if (method === 'POST' && url.endsWith('/decline'))
      return { status: 200, body: { success: true, data: { invitationId: url.split('/')[3] } } };
    if (url === '/organization-profile/')
      return { status: 200, body: { success: true, data: joined ? structuredClone(acme) : null } };
    if (url === '/members/query') return { status: 200, body: { success: true, data: [] } };
    return { status: 404, body: {} };
  };
}

function renderPage() {
  const store = createAppStore();
  store.dispatch({ type: 'users/getUserProfile/fulfilled', payload: newt });
  return { ...renderWithProviders(<OrganizationMembersPage />, { store }), store };
}

const notice = (orgName: string) =>
  screen
    .getByText(new RegExp(`^${orgName.replace(/[<>/]/g, '.')} invited you`))
    .closest('[role="alert"]') as HTMLElement;
const posts = () => api.requests.filter((r) => r.method === 'POST').map((r) => r.url);
const reads = (url: string) => api.requests.filter((r) => r.url === url).length;

describe("the members page's invitations", () => {
  beforeEach(() => {
    vi.mocked(toast.success).mockClear();
    vi.mocked(toast.error).mockClear();
  });

  it('lists each invitation with its organization and roles, as plain text', async () => {
    serve([
      invitation('i1', 'Acme <i>Labs</i>', ['member']),
      invitation('i2', 'Beta', ['admin', 'viewer']),
    ]);
    renderPage();
    expect(
      await screen.findByText('Acme <i>Labs</i> invited you to join as member'),
    ).toBeInTheDocument();
    expect(screen.getByText('Beta invited you to join as admin, viewer')).toBeInTheDocument();
    expect(document.querySelector('i')).toBeNull();
    expect(within(notice('Beta')).getByRole('button', { name: 'Accept' })).toBeEnabled();
    expect(within(notice('Beta')).getByRole('button', { name: 'Decline' })).toBeEnabled();
  });

  it.each([
    ['no invitations', [] as OrgInvitation[]],
    ['a list that cannot be read', 'failing' as const],
  ])('shows no invitation for %s, and the page as before', async (_, invitations) => {
    serve(invitations);
    renderPage();
    expect(await screen.findByText('No members found.')).toBeInTheDocument();
    await waitFor(() => expect(reads('/members/invitations')).toBe(1));
    expect(screen.queryByRole('region', { name: 'Invitations' })).toBeNull();
    expect(toast.error).not.toHaveBeenCalled();
  });

  it('accepts an invitation, then reloads the organization and shows it', async () => {
    const user = userEvent.setup();
    serve([invitation('i1', 'Acme <i>Labs</i>', ['member']), invitation('i2', 'Beta', ['admin'])]);
    renderPage();
    await screen.findByText('Beta invited you to join as admin');
    const profileReads = reads('/organization-profile/');
    await user.click(within(notice('Acme <i>Labs</i>')).getByRole('button', { name: 'Accept' }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('You joined Acme <i>Labs</i>'));
    expect(posts()).toEqual(['/members/invitations/i1/accept']);
    expect(await screen.findByText('Owner: Olive')).toBeInTheDocument();
    expect(reads('/organization-profile/')).toBe(profileReads + 1);
    expect(screen.queryByText(/^Acme <i>Labs<\/i> invited you/)).toBeNull();
    expect(screen.getByText('Beta invited you to join as admin')).toBeInTheDocument();
  });

  it('declines an invitation without reloading the organization', async () => {
    const user = userEvent.setup();
    serve([invitation('i 2', 'Beta', ['viewer'])]);
    renderPage();
    await screen.findByText('Beta invited you to join as viewer');
    const profileReads = reads('/organization-profile/');
    await user.click(within(notice('Beta')).getByRole('button', { name: 'Decline' }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('Invitation declined'));
    expect(posts()).toEqual(['/members/invitations/i%202/decline']);
    expect(screen.queryByRole('region', { name: 'Invitations' })).toBeNull();
    expect(reads('/organization-profile/')).toBe(profileReads);
  });

  it.each([
    [
      'Accept',
      'a refusal',
      { status: 404, body: { success: false, error: 'Invitation not found' } },
      'Invitation not found',
    ],
    ['Accept', 'no network', networkDown, 'Failed to accept invitation'],
    [
      'Decline',
      'a refusal',
      { status: 404, body: { success: false, error: 'Invitation not found' } },
      'Invitation not found',
    ],
    ['Decline', 'no network', networkDown, 'Failed to decline invitation'],
  ] as const)(
    'on %s meeting %s, says so and keeps the invitation to try again',
    async (button, _, answer, text) => {
      const user = userEvent.setup();
      serve([invitation('i1', 'Beta', ['member'])], () => answer);
      renderPage();
      await screen.findByText('Beta invited you to join as member');
      await user.click(within(notice('Beta')).getByRole('button', { name: button }));
      await waitFor(() => expect(toast.error).toHaveBeenCalledWith(text));
      expect(toast.success).not.toHaveBeenCalled();
      await waitFor(() =>
        expect(within(notice('Beta')).getByRole('button', { name: button })).toBeEnabled(),
      );
      expect(screen.queryByText('Owner: Olive')).toBeNull();
    },
  );
});
