import {
  createAsyncThunk,
  createSlice,
  isFulfilled,
  isPending,
  isRejected,
} from '@reduxjs/toolkit';
import { failureText, rejectionText } from '../../app/api/failures';
import {
  acceptOrgInvitation,
  declineOrgInvitation,
  getOwnInvitations,
  type OrgInvitation,
} from '../../data/organization/invitations';
import * as organizationService from '../../data/organization/organizationService';
import type {
  MemberStatus,
  OrgMember,
  OrgRole,
  Organization,
} from '../../data/organization/organizationService';

export {
  MemberStatus,
  OrgRole,
  type OrgMember,
  type Organization,
} from '../../data/organization/organizationService';

export interface OrganizationState {
  org: Organization | null;
  isLoading: boolean;
  error: string | null;
  /** The organizations' invitations waiting for the signed-in user's answer. */
  invitations: OrgInvitation[];
}

const initialState: OrganizationState = {
  org: null,
  isLoading: false,
  error: null,
  invitations: [],
};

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

// The thunks the slice follows; creating an organization, checking a
// membership and the user's own invitations leave it alone.
const sliceThunks = [
  getOrganization,
  getOrgMembers,
  addOrgMember,
  updateOrgMember,
  removeOrgMember,
] as const;

/** An answered invitation leaves the list. */
const dropInvitation = (
  state: OrganizationState,
  action: { payload: { invitationId: string } },
) => {
  state.invitations = state.invitations.filter(
    (invitation) => invitation.id !== action.payload.invitationId,
  );
};

const organizationSlice = createSlice({
  name: 'organization',
  initialState,
  reducers: {},
  extraReducers: (builder) => {
    builder
      .addCase(getOrganization.fulfilled, (state, action) => {
        state.org = action.payload;
      })
      .addCase(getOrgMembers.fulfilled, (state, action) => {
        if (state.org) state.org.members = action.payload.members;
      })
      .addCase(addOrgMember.fulfilled, (state, action) => {
        if (Array.isArray(state.org?.members)) state.org.members.push(action.payload);
      })
      .addCase(updateOrgMember.fulfilled, (state, action) => {
        const members = state.org?.members;
        if (!Array.isArray(members)) return;
        const at = members.findIndex((member) => member.id === action.payload?.id);
        if (at >= 0) members[at] = action.payload;
      })
      .addCase(getInvitations.fulfilled, (state, action) => {
        state.invitations = action.payload;
      })
      .addCase(acceptInvitation.fulfilled, dropInvitation)
      .addCase(declineInvitation.fulfilled, dropInvitation)
      .addCase(removeOrgMember.fulfilled, (state, action) => {
        if (!Array.isArray(state.org?.members)) return;
        state.org.members = state.org.members.filter(
          (member) => member.id !== action.payload.memberId,
        );
      })
      .addMatcher(isPending(...sliceThunks), (state) => {
        state.isLoading = true;
        state.error = null;
      })
      .addMatcher(isFulfilled(...sliceThunks), (state) => {
        state.isLoading = false;
        state.error = null;
      })
      .addMatcher(isRejected(...sliceThunks), (state, action) => {
        state.isLoading = false;
        state.error = failureText(action, 'Failed to load organization');
      });
  },
});

export const organizationReducer = organizationSlice.reducer;
