import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { createAppStore } from '../../app/store';
import type { UserProfile } from '../../data/users/userRecords';
import { installFakeApi, type FakeAnswer, type RecordedRequest } from '../../test/fakeApi';
import { renderWithProviders } from '../../test/renderWithProviders';
import OrganizationMembersPage from './OrganizationMembersPage';
import type { OrgMember, Organization } from './organizationSlice';

// What an administrator and a plain member meet on the members page: who is
// offered the form, how the form starts afresh, and what a refused change shows.

const api = installFakeApi();

const person = (id: string): UserProfile => ({
  id,
  email: `${id}@example.com`,
  name: id,
  createdAt: '2026-01-01T00:00:00Z',
  ownedOrg: { id: 'o1', orgName: 'Acme', orgUrl: '', createdAt: '2026-01-01T00:00:00Z' },
});
const member = (userId: string, orgRoles: string[]): OrgMember =>
  ({
    id: `m-${userId}`,
    userId,
    orgRoles,
    status: 'active',
    createdAt: '2026-02-03T00:00:00Z',
    user: { name: userId, email: `${userId}@example.com` },
  }) as OrgMember;
const acme: Organization = {
  id: 'o1',
  orgName: 'Acme',
  owner: { id: 'u-owner', name: 'Olive', email: 'olive@example.com' },
  members: [
    member('u-owner', ['owner']),
    member('u-admin', ['admin']),
    member('u-plain', ['member']),
  ],
};

/** The organization as it stands; a change is answered by `change`. */
function serve(
  change: (request: RecordedRequest) => FakeAnswer | Promise<FakeAnswer> = () => ({ status: 500 }),
) {
  api.answer = (request) => {
    if (request.url === '/organization-profile/')
      return { status: 200, body: { success: true, data: structuredClone(acme) } };
    if (request.url === '/members/query')
      return { status: 200, body: { success: true, data: structuredClone(acme.members) } };
    return change(request);
  };
}

function renderAs(user: UserProfile) {
  const store = createAppStore();
  store.dispatch({ type: 'users/getUserProfile/fulfilled', payload: user });
  return renderWithProviders(<OrganizationMembersPage />, { store });
}

const changes = () => api.requests.filter((r) => r.method !== 'GET');

describe('the members form', () => {
  it('offers an administrator the form and the actions, and a plain member neither', async () => {
    serve();
    const admin = renderAs(person('u-admin'));
    expect(await screen.findByRole('button', { name: 'Add Member' })).toBeEnabled();
    expect(screen.getByRole('columnheader', { name: 'Actions' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Edit u-plain' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Edit u-owner' })).toBeNull();
    expect(screen.getAllByRole('row').map((row) => row.textContent)).toEqual([
      'MemberEmailRolesJoinedActions',
      `Uu-owneru-owner@example.comowner${new Date('2026-02-03T00:00:00Z').toLocaleDateString()}`,
      `Uu-adminu-admin@example.comadmin${new Date('2026-02-03T00:00:00Z').toLocaleDateString()}`,
      `Uu-plainu-plain@example.commember${new Date('2026-02-03T00:00:00Z').toLocaleDateString()}`,
    ]);
    admin.unmount();

    renderAs(person('u-plain'));
    expect(await screen.findByText('Total Members: 3')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Add Member' })).toBeNull();
    expect(screen.queryByRole('columnheader', { name: 'Actions' })).toBeNull();
    expect(screen.queryByRole('button', { name: /^(Edit|Remove) / })).toBeNull();
  });

  it('asks for a role, says when an edit is refused, and starts an added member afresh', async () => {
    const user = userEvent.setup();
    serve();
    renderAs(person('u-owner'));
    await user.click(await screen.findByRole('button', { name: 'Edit u-plain' }));
    // Taking away the one role leaves nothing to send.
    await user.click(screen.getByRole('combobox'));
    await user.click(screen.getByRole('option', { name: 'Member' }));
    await user.keyboard('{Escape}');
    await user.click(screen.getByRole('button', { name: 'Update Member' }));
    expect(screen.getByText('Please select at least one role.')).toBeInTheDocument();
    expect(changes()).toHaveLength(0);

    await user.click(screen.getByRole('combobox'));
    await user.click(screen.getByRole('option', { name: 'Viewer' }));
    await user.keyboard('{Escape}');
    await user.click(screen.getByRole('button', { name: 'Update Member' }));
    expect(
      await screen.findByText('Failed to update member. Please try again.'),
    ).toBeInTheDocument();
    expect(changes()).toMatchObject([
      { method: 'PUT', url: '/members/m-u-plain', body: { orgRoles: ['viewer'] } },
    ]);
    expect(screen.getByRole('button', { name: 'Update Member' })).toBeEnabled();

    // Closing and choosing Add Member starts from an empty address and the member role.
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByText('Edit Member')).toBeNull());
    await user.click(screen.getByRole('button', { name: 'Add Member' }));
    const popover = within(screen.getByRole('presentation'));
    expect(popover.getByText('Add Member to Acme')).toBeInTheDocument();
    expect(popover.getByLabelText('Email')).toHaveValue('');
    expect(popover.getByLabelText('Email')).toBeEnabled();
    expect(popover.getByRole('combobox')).toHaveTextContent('member');
    expect(popover.queryByText(/Failed|Please/)).toBeNull();
  });

  it('shows "Adding..." while an invitation is sent, and nothing is removed on Cancel or a refusal', async () => {
    const user = userEvent.setup();
    let answer: (value: FakeAnswer) => void = () => {};
    serve((request) => {
      if (request.method === 'POST')
        return new Promise<FakeAnswer>((resolve) => (answer = resolve));
      return { status: 500, body: { message: 'down' } };
    });
    renderAs(person('u-owner'));
    await user.click(await screen.findByRole('button', { name: 'Add Member' }));
    const popover = within(screen.getByRole('presentation'));
    await user.type(popover.getByLabelText('Email'), 'new@example.com');
    await user.click(popover.getByRole('button', { name: 'Add Member' }));
    expect(await popover.findByRole('button', { name: 'Adding...' })).toBeDisabled();
    answer({ status: 500, body: {} });
    expect(
      await popover.findByText('Failed to add member. Please check the email.'),
    ).toBeInTheDocument();
    await user.keyboard('{Escape}');

    await user.click(screen.getByRole('button', { name: 'Remove u-plain' }));
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(changes().filter((r) => r.method === 'DELETE')).toHaveLength(0);

    await user.click(screen.getByRole('button', { name: 'Remove u-plain' }));
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Remove' }));
    expect(await screen.findByText('Failed to remove member')).toBeInTheDocument();
    expect(changes().filter((r) => r.method === 'DELETE')).toHaveLength(1);
    expect(screen.getByText('u-plain@example.com')).toBeInTheDocument();
  });
});
