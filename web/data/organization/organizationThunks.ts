import { createAsyncThunk } from '@reduxjs/toolkit';
import { rejectionText } from '../api/failures';
import {
  acceptOrgInvitation,
  declineOrgInvitation,
  getOwnInvitations,
  type OrgInvitation,
} from './invitations';
import * as organizationService from './organizationService';
import type { MemberStatus, OrgMember, OrgRole, Organization } from './organizationService';

// The organization's thunks. Each catches its failure and rejects with a
// text: the back end's own, else a fixed "Failed to …" text.

interface Envelope<T> {
  success?: boolean;
  data?: T;
}

type Rejects = { rejectValue: string };

const hasData = <T>(body: Envelope<T> | T): body is Envelope<T> & { data: T } =>
  !!body && typeof body === 'object' && 'data' in body && body.data !== undefined;

/** The answer's `data`, or the whole body when it carries none. */
const dataOrBody = <T>(body: Envelope<T> | T): T => (hasData(body) ? body.data : (body as T));

const createOrganization = createAsyncThunk<unknown, Record<string, unknown>, Rejects>(
  'organization/create',
  async (payload, { rejectWithValue }) => {
    try {
      return (await organizationService.createOrganization(payload)).data;
    } catch (error) {
      return rejectWithValue(rejectionText(error, 'Failed to create organization'));
    }
  },
);

const getOrganization = createAsyncThunk<Organization | null, void, Rejects>(
  'organization/get',
  async (_, { rejectWithValue }) => {
    try {
      const body = await organizationService.getOrganization();
      return body?.data ?? null;
    } catch (error) {
      return rejectWithValue(rejectionText(error, 'Failed to fetch organization', 'message'));
    }
  },
);

const getOrgMembers = createAsyncThunk<{ members: OrgMember[] }, void, Rejects>(
  'members/get',
  async (_, { rejectWithValue }) => {
    try {
      const body = await organizationService.getOrgMembers();
      if (hasData(body)) return { members: body.data };
      return body as unknown as { members: OrgMember[] };
    } catch (error) {
      return rejectWithValue(rejectionText(error, 'Failed to fetch organization members'));
    }
  },
);

const getOrgMemberByOrgId = createAsyncThunk<OrgMember | null, string, Rejects>(
  'members/getByOrgId',
  async (orgId, { rejectWithValue }) => {
    try {
      return (await organizationService.getOrgMemberByOrgId(orgId)).data as OrgMember | null;
    } catch (error) {
      return rejectWithValue(rejectionText(error, 'Failed to fetch organization member'));
    }
  },
);

/**
 * Invites an address into the organization: the answer is a pending member
 * that becomes active once the address's owner accepts.
 */
const addOrgMember = createAsyncThunk<
  OrgMember,
  { email: string; orgRoles: OrgRole[]; invitedBy: string },
  Rejects
>('members/add', async ({ email, orgRoles, invitedBy }, { rejectWithValue }) => {
  try {
    const body = await organizationService.addOrgMember({ email, orgRoles, invitedBy });
    return dataOrBody<OrgMember>(body);
  } catch (error) {
    return rejectWithValue(rejectionText(error, 'Failed to add member'));
  }
});

const updateOrgMember = createAsyncThunk<
  OrgMember,
  { memberId: string; orgRoles: OrgRole[]; status: MemberStatus },
  Rejects
>('members/update', async ({ memberId, orgRoles, status }, { rejectWithValue }) => {
  try {
    const body = await organizationService.updateOrgMember(memberId, { orgRoles, status });
    return dataOrBody<OrgMember>(body);
  } catch (error) {
    return rejectWithValue(rejectionText(error, 'Failed to update member'));
  }
});

const removeOrgMember = createAsyncThunk<{ memberId: string }, string, Rejects>(
  'members/remove',
  async (memberId, { rejectWithValue }) => {
    try {
      await organizationService.removeOrgMember(memberId);
      return { memberId };
    } catch (error) {
      return rejectWithValue(rejectionText(error, 'Failed to remove member'));
    }
  },
);

const getInvitations = createAsyncThunk<OrgInvitation[], void, Rejects>(
  'members/getInvitations',
  async (_, { rejectWithValue }) => {
    try {
      return await getOwnInvitations();
    } catch (error) {
      return rejectWithValue(rejectionText(error, 'Failed to load invitations'));
    }
  },
);

/** Accepts one of the user's invitations; resolves with its id. */
const acceptInvitation = createAsyncThunk<{ invitationId: string }, string, Rejects>(
  'members/acceptInvitation',
  async (invitationId, { rejectWithValue }) => {
    try {
      await acceptOrgInvitation(invitationId);
      return { invitationId };
    } catch (error) {
      return rejectWithValue(rejectionText(error, 'Failed to accept invitation'));
    }
  },
);

/** Declines one of the user's invitations; resolves with its id. */
const declineInvitation = createAsyncThunk<{ invitationId: string }, string, Rejects>(
  'members/declineInvitation',
  async (invitationId, { rejectWithValue }) => {
    try {
      await declineOrgInvitation(invitationId);
      return { invitationId };
    } catch (error) {
      return rejectWithValue(rejectionText(error, 'Failed to decline invitation'));
    }
  },
);

export const organizationThunks = {
  createOrganization,
  getOrganization,
  getOrgMembers,
  getOrgMemberByOrgId,
  addOrgMember,
  updateOrgMember,
  removeOrgMember,
  getInvitations,
  acceptInvitation,
  declineInvitation,
};
