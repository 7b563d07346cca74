import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { createAppStore } from '../../app/store';
import type { UserProfile } from '../../data/users/userRecords';
import { installFakeApi, type RecordedRequest } from '../../test/fakeApi';
import { renderWithProviders } from '../../test/renderWithProviders';
import { memberPermissions } from './memberPermissions';
import OrganizationMembersPage from './OrganizationMembersPage';
import type { OrgMember, Organization } from './organizationSlice';

const api = installFakeApi();

const owner: UserProfile = {
  id: 'u-owner',
  email: 'olive@example.com',
  name: 'Olive',
  createdAt: '2026-01-01T00:00:00Z',
  ownedOrg: { id: 'o1', orgName: 'Acme', orgUrl: '', createdAt: '2026-01-01T00:00:00Z' },
};
const member = (userId: string, orgRoles: string[], name = userId): OrgMember =>
  ({
    id: `m-${userId}`,
    userId,
    orgRoles,
    status: 'active',
    createdAt: '2026-02-03T00:00:00Z',
    user: { name, email: `${userId}@example.com` },
  }) as OrgMember;
const acme = (): Organization => ({
  id: 'o1',
  orgName: 'Acme',
  owner: { id: 'u-owner', name: 'Olive', email: 'olive@example.com' },
  members: [
    member('u-owner', ['owner'], 'Olive'),
    member('u-admin', ['admin']),
    member('u-lead', ['member', 'owner']),
    member('u-plain', ['member']),
    member('u-viewer', ['viewer']),
  ],
});

/**
 * A back end holding `org`; member calls change it like the real one. An
 * added address is invited (a pending member) unless `adds` is "active".
 */
function serve(
  org: Organization | null,
  users: Record<string, UserProfile> = {},
  adds: 'pending' | 'active' = 'pending',
) {
  // Answers are copies, as over the wire: the store freezes what it keeps.
  api.answer = (request: RecordedRequest) => {
    const answer = answerFrom(request);
    return { ...answer, body: structuredClone(answer.body) };
  };
  const answerFrom = (request: RecordedRequest): { status: number; body: unknown } => {
    const { method, url } = request;
    if (url === '/organization-profile/')
      return { status: 200, body: { success: true, data: org } };
    if (url === '/members/query')
      return { status: 200, body: { success: true, data: org?.members ?? [] } };
    if (method === 'GET' && url.startsWith('/users/email/')) {
      const found = users[decodeURIComponent(url.slice('/users/email/'.length))];
      return found
        ? { status: 200, body: found }
        : { status: 404, body: { error: 'User not found' } };
    }
    if (method === 'POST' && url === '/members') {
      // An address is invited: a pending member, or a refusal when it is a member already.
      const body = request.body as { email: string; orgRoles: string[] };
      if (org?.members?.some((m) => m.user?.email === body.email))
        return { status: 409, body: { success: false, error: 'That user is a member already' } };
      const added = {
        ...member(`invited-${body.email}`, body.orgRoles, body.email.split('@')[0]),
        userId: adds === 'active' ? 'u-new' : '',
        status: adds,
        user: { name: body.email.split('@')[0], email: body.email },
      } as OrgMember;
      org?.members?.push(added);
      return { status: 201, body: { success: true, data: added } };
    }
    if (method === 'PUT') {
      const id = decodeURIComponent(url.split('/')[2]!);
      const body = request.body as { orgRoles: string[] };
      const found = org?.members?.find((m) => m.id === id);
      if (found) found.orgRoles = body.orgRoles as OrgMember['orgRoles'];
      return { status: 200, body: { success: true, data: found } };
    }
    if (method === 'DELETE') {
      const id = decodeURIComponent(url.split('/')[2]!);
      if (org?.members) org.members = org.members.filter((m) => m.id !== id);
      return { status: 200, body: { success: true } };
    }
    return { status: 404, body: {} };
  };
}

function renderAs(user: UserProfile) {
  const store = createAppStore();
  store.dispatch({ type: 'users/getUserProfile/fulfilled', payload: user });
  const view = renderWithProviders(<OrganizationMembersPage />, { store });
  return { ...view, store };
}

const asUser = (id: string, extra: Partial<UserProfile> = {}): UserProfile => ({
  id,
  email: `${id}@example.com`,
  name: id,
  createdAt: '2026-01-01T00:00:00Z',
  ...extra,
});

describe('who may manage members', () => {
  // The owner by the organization's owner field, an administrator by the role
  // "admin" or "owner" in their own membership, nobody else.
  it.each([
    ['the owner', 'u-owner', true],
    ['an administrator', 'u-admin', true],
    ['a member holding the owner role', 'u-lead', true],
    ['a plain member', 'u-plain', false],
    ['a viewer', 'u-viewer', false],
    ['someone outside the organization', 'u-stranger', false],
  ])('%s: manages = %s', async (_, userId, manages) => {
    expect(memberPermissions(userId, acme()).mayManage).toBe(manages);
    serve(acme());
    renderAs(asUser(userId));
    await screen.findByText('u-viewer');
    expect(!!screen.queryByRole('button', { name: 'Add Member' })).toBe(manages);
    expect(!!screen.queryByRole('columnheader', { name: 'Actions' })).toBe(manages);
    expect(screen.queryAllByRole('button', { name: /^Remove / })).toHaveLength(manages ? 4 : 0);
  });

  it('offers nothing without a user or an organization', () => {
    expect(memberPermissions(undefined, acme()).mayManage).toBe(false);
    expect(memberPermissions('u-owner', null).mayManage).toBe(false);
  });
});

describe('the members page', () => {
  it('shows the organization card and never offers edit or remove on the owner row', async () => {
    serve(acme());
    renderAs(owner);
    expect(await screen.findByText('Owner: Olive')).toBeInTheDocument();
    expect(screen.getByText('Total Members: 5')).toBeInTheDocument();
    const ownerRow = screen.getByText('u-owner@example.com').closest('tr')!;
    expect(within(ownerRow).queryAllByRole('button')).toHaveLength(0);
    expect(screen.getByRole('heading', { level: 1, name: 'Members' })).toBeInTheDocument();
  });

  it('shows "No members found." without an organization', async () => {
    serve(null);
    renderAs(asUser('u-alone'));
    expect(await screen.findByText('No members found.')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Add Member' })).toBeNull();
  });

  // The back end may only invite the address (the person joins on accepting)
  // or make a member at once; the notice and the row say which.
  it.each([
    [
      'pending',
      'Invitation sent to new+one/x@example.com. It stays pending until it is accepted.',
      'Invitation pending',
    ],
    ['active', 'Member added successfully', new Date('2026-02-03T00:00:00Z').toLocaleDateString()],
  ] as const)(
    'adds an address answered as %s without looking anyone up or replacing the signed-in profile',
    async (adds, notice, joined) => {
      const user = userEvent.setup();
      serve(acme(), {}, adds);
      const { store } = renderAs(owner);
      await user.click(await screen.findByRole('button', { name: 'Add Member' }));
      expect(screen.getByText('Add Member to Acme')).toBeInTheDocument();
      await user.type(screen.getByLabelText('Email'), '  new+one/x@example.com ');
      await user.click(
        within(screen.getByRole('presentation')).getByRole('button', { name: 'Add Member' }),
      );
      expect(await screen.findByText(notice)).toBeInTheDocument();
      expect(
        screen.queryByText(adds === 'pending' ? 'Member added successfully' : 'Invitation pending'),
      ).toBeNull();
      expect(store.getState().user.currentUser).toEqual(owner);
      const calls = api.requests.map((r) => `${r.method} ${r.url}`);
      expect(calls.some((c) => c.startsWith('GET /users/email/'))).toBe(false);
      expect(api.requests.find((r) => r.method === 'POST')?.body).toEqual({
        email: 'new+one/x@example.com',
        orgRoles: ['member'],
        invitedBy: 'Olive',
      });
      // The list is read again after the change.
      expect(calls.filter((c) => c === 'GET /members/query').length).toBe(2);
      const row = (await screen.findByText('new+one/x')).closest('tr')!;
      expect(within(row).getAllByRole('cell')[3]).toHaveTextContent(joined);
    },
  );

  it('keeps the form open with its texts when the address or the roles are wrong', async () => {
    const user = userEvent.setup();
    serve(acme());
    const { store } = renderAs(owner);
    await user.click(await screen.findByRole('button', { name: 'Add Member' }));
    const popover = within(screen.getByRole('presentation'));
    const send = () => user.click(popover.getByRole('button', { name: 'Add Member' }));

    await user.type(popover.getByLabelText('Email'), '   ');
    await send();
    expect(popover.getByText('Please enter a valid email.')).toBeInTheDocument();

    await user.type(popover.getByLabelText('Email'), 'u-plain@example.com');
    await send();
    expect(
      await popover.findByText('Failed to add member. Please check the email.'),
    ).toBeInTheDocument();
    expect(popover.getByLabelText('Email')).toHaveValue('   u-plain@example.com');
    expect(store.getState().user.currentUser).toEqual(owner);
    expect(store.getState().organization.org?.members).toHaveLength(5);
  });

  it('edits a member with the address fixed and status active', async () => {
    const user = userEvent.setup();
    serve(acme());
    renderAs(owner);
    await user.click(await screen.findByRole('button', { name: 'Edit u-viewer' }));
    expect(screen.getByText('Edit Member')).toBeInTheDocument();
    expect(screen.getByLabelText('Email')).toBeDisabled();
    expect(screen.getByLabelText('Email')).toHaveValue('u-viewer@example.com');
    await user.click(screen.getByRole('combobox'));
    await user.click(screen.getByRole('option', { name: 'Admin' }));
    await user.keyboard('{Escape}');
    await user.click(screen.getByRole('button', { name: 'Update Member' }));
    expect(await screen.findByText('Member updated successfully')).toBeInTheDocument();
    expect(api.requests.find((r) => r.method === 'PUT')).toMatchObject({
      url: '/members/m-u-viewer',
      body: { orgRoles: ['viewer', 'admin'], status: 'active' },
    });
  });

  it('removes a member after confirmation', async () => {
    const user = userEvent.setup();
    serve(acme());
    renderAs(owner);
    await user.click(await screen.findByRole('button', { name: 'Remove u-plain' }));
    const dialog = within(screen.getByRole('dialog'));
    expect(dialog.getByText('Are you sure you want to remove this member?')).toBeInTheDocument();
    expect(dialog.getByRole('button', { name: 'Remove' })).toHaveFocus();
    await user.click(dialog.getByRole('button', { name: 'Remove' }));
    expect(await screen.findByText('Member removed successfully')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByText('u-plain')).toBeNull());
    expect(api.requests.find((r) => r.method === 'DELETE')?.url).toBe('/members/m-u-plain');
  });
});
