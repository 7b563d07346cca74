import { createSlice, isFulfilled, isPending, isRejected } from '@reduxjs/toolkit';
import { failureText } from '../../data/api/failures';
import type { OrgInvitation } from '../../data/organization/invitations';
import type { Organization } from '../../data/organization/organizationService';
import { organizationThunks } from '../../data/organization/organizationThunks';

export {
  MemberStatus,
  OrgRole,
  type OrgMember,
  type Organization,
} from '../../data/organization/organizationService';
export { organizationThunks } from '../../data/organization/organizationThunks';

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

// The thunks the slice follows; creating an organization, checking a
// membership and the user's own invitations leave it alone.
const {
  getOrganization,
  getOrgMembers,
  addOrgMember,
  updateOrgMember,
  removeOrgMember,
  getInvitations,
  acceptInvitation,
  declineInvitation,
} = organizationThunks;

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
