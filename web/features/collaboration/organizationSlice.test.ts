import { describe, expect, it } from 'vitest';
import { createAppStore } from '../../app/store';
import { installFakeApi } from '../../test/fakeApi';
import { organizationThunks, type OrgMember, type Organization } from './organizationSlice';

const api = installFakeApi();

const member = (id: string, extra: Partial<OrgMember> = {}): OrgMember => ({
  id,
  userId: `u-${id}`,
  orgRoles: ['member'],
  status: 'active',
  createdAt: '2026-01-02T03:04:05Z',
  user: { name: `Name ${id}`, email: `${id}@example.com` },
  ...extra,
});
const org = (extra: Partial<Organization> = {}): Organization => ({
  id: 'o1',
  orgName: 'Acme',
  owner: { id: 'u-owner', name: 'Olive', email: 'olive@example.com' },
  members: [member('m1'), member('m2')],
  ...extra,
});

async function storeWith(loaded: Organization | null) {
  const store = createAppStore();
  api.answer = () => ({ status: 200, body: { success: true, data: loaded } });
  await store.dispatch(organizationThunks.getOrganization());
  return store;
}

describe('organization store', () => {
  it('sends each call to its path, ids percent-encoded as one segment', async () => {
    const store = createAppStore();
    await store.dispatch(organizationThunks.createOrganization({ orgName: 'Acme' }));
    await store.dispatch(organizationThunks.getOrganization());
    await store.dispatch(organizationThunks.getOrgMembers());
    await store.dispatch(organizationThunks.getOrgMemberByOrgId('o/1'));
    await store.dispatch(
      organizationThunks.addOrgMember({
        email: 'nine@example.com',
        orgRoles: ['admin'],
        invitedBy: 'Olive',
      }),
    );
    await store.dispatch(
      organizationThunks.updateOrgMember({
        memberId: 'm?1',
        orgRoles: ['viewer'],
        status: 'active',
      }),
    );
    await store.dispatch(organizationThunks.removeOrgMember('m#1'));
    expect(api.requests.map((r) => [r.method, r.url, r.body])).toEqual([
      ['POST', '/organization-profile', { orgName: 'Acme' }],
      ['GET', '/organization-profile/', undefined],
      ['GET', '/members/query', undefined],
      ['GET', '/org/o%2F1/member', undefined],
      ['POST', '/members', { email: 'nine@example.com', orgRoles: ['admin'], invitedBy: 'Olive' }],
      ['PUT', '/members/m%3F1', { orgRoles: ['viewer'], status: 'active' }],
      ['DELETE', '/members/m%231', undefined],
    ]);
  });

  it("reads the user's own invitations and drops each one answered, leaving the organization alone", async () => {
    const store = await storeWith(org());
    const invitation = (id: string) => ({
      id,
      orgId: 'o9',
      orgName: 'Other',
      orgRoles: ['member'],
      status: 'pending',
    });
    api.answer = (request) =>
      request.method === 'GET'
        ? { status: 200, body: { success: true, data: [invitation('i/1'), invitation('i2')] } }
        : { status: 201, body: { success: true, data: {} } };
    await store.dispatch(organizationThunks.getInvitations());
    expect(store.getState().organization.invitations.map((i) => i.id)).toEqual(['i/1', 'i2']);
    await store.dispatch(organizationThunks.acceptInvitation('i/1'));
    expect(store.getState().organization.invitations.map((i) => i.id)).toEqual(['i2']);
    api.answer = () => ({ status: 404, body: { success: false, error: 'Invitation not found' } });
    const refused = await store.dispatch(organizationThunks.declineInvitation('i2'));
    expect(refused.payload).toBe('Invitation not found');
    expect(store.getState().organization.invitations.map((i) => i.id)).toEqual(['i2']);
    api.answer = () => ({ status: 200, body: { success: true, data: {} } });
    await store.dispatch(organizationThunks.declineInvitation('i2'));
    expect(store.getState().organization).toMatchObject({
      invitations: [],
      org: org(),
      isLoading: false,
      error: null,
    });
    expect(api.requests.slice(1).map((r) => `${r.method} ${r.url}`)).toEqual([
      'GET /members/invitations',
      'POST /members/invitations/i%2F1/accept',
      'POST /members/invitations/i2/decline',
      'POST /members/invitations/i2/decline',
    ]);
  });

  it('applies member changes only to a loaded organization with a member list', async () => {
    const none = await storeWith(null);
    api.answer = () => ({ status: 200, body: { success: true, data: [member('m3')] } });
    await none.dispatch(organizationThunks.getOrgMembers());
    expect(none.getState().organization).toMatchObject({ org: null, isLoading: false });

    const bare = await storeWith(org({ members: undefined }));
    api.answer = () => ({ status: 200, body: { success: true, data: member('m3') } });
    await bare.dispatch(
      organizationThunks.addOrgMember({
        email: 'm3@example.com',
        orgRoles: ['member'],
        invitedBy: '',
      }),
    );
    expect(bare.getState().organization.org?.members).toBeUndefined();

    const store = await storeWith(org());
    // The answer replaces the record whole: fields it lacks are gone.
    api.answer = () => ({ status: 200, body: { id: 'm2', userId: 'u-m2', orgRoles: ['admin'] } });
    await store.dispatch(
      organizationThunks.updateOrgMember({ memberId: 'm2', orgRoles: ['admin'], status: 'active' }),
    );
    api.answer = () => ({ status: 200, body: { success: true, data: member('zz') } });
    await store.dispatch(
      organizationThunks.updateOrgMember({ memberId: 'zz', orgRoles: ['admin'], status: 'active' }),
    );
    await store.dispatch(organizationThunks.removeOrgMember('m1'));
    expect(store.getState().organization.org?.members).toEqual([
      { id: 'm2', userId: 'u-m2', orgRoles: ['admin'] },
    ]);
  });

  it('rejects with the answer text: `message` for the organization read, `error` elsewhere', async () => {
    const store = createAppStore();
    const cases: [() => Promise<unknown>, unknown, string][] = [
      [
        () => store.dispatch(organizationThunks.getOrganization()).unwrap(),
        {},
        'Failed to fetch organization',
      ],
      [
        () => store.dispatch(organizationThunks.getOrganization()).unwrap(),
        { message: 'No profile', error: 'other' },
        'No profile',
      ],
      [
        () => store.dispatch(organizationThunks.getOrgMembers()).unwrap(),
        { error: 'Not allowed', message: 'other' },
        'Not allowed',
      ],
      [
        () => store.dispatch(organizationThunks.removeOrgMember('m1')).unwrap(),
        {},
        'Failed to remove member',
      ],
    ];
    for (const [call, body, text] of cases) {
      api.answer = () => ({ status: 403, body });
      await expect(call()).rejects.toBe(text);
      expect(store.getState().organization).toMatchObject({ isLoading: false, error: text });
    }
  });

  it('leaves its loading flag alone when creating or checking membership', async () => {
    const store = createAppStore();
    api.answer = () => new Promise(() => {});
    void store.dispatch(organizationThunks.createOrganization({ orgName: 'Acme' }));
    void store.dispatch(organizationThunks.getOrgMemberByOrgId('o1'));
    expect(store.getState().organization.isLoading).toBe(false);
    void store.dispatch(organizationThunks.getOrgMembers());
    expect(store.getState().organization.isLoading).toBe(true);
  });
});
