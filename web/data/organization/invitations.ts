import { apiClient } from '../api/apiClient';
import type { ApiEnvelope } from '../records';
import { path } from '../requestPaths';

/** An invitation to join an organization, waiting for the signed-in user's answer. */
export interface OrgInvitation {
  id: string;
  orgId: string;
  orgName: string;
  orgRoles: string[];
  status: string;
  invitedBy?: string;
  createdAt?: string;
}

/** The invitations sent to the signed-in user's own address, oldest first. */
export async function getOwnInvitations(): Promise<OrgInvitation[]> {
  const body = (await apiClient.get<ApiEnvelope<OrgInvitation[]>>('/members/invitations')).data;
  return Array.isArray(body?.data) ? body.data : [];
}

/** Accepts an invitation: the answer is the user's new, active membership. */
export async function acceptOrgInvitation(invitationId: string): Promise<unknown> {
  return (await apiClient.post<ApiEnvelope>(path`/members/invitations/${invitationId}/accept`, {}))
    .data?.data;
}

/** Declines an invitation; the organization no longer waits for this user. */
export async function declineOrgInvitation(invitationId: string): Promise<unknown> {
  return (await apiClient.post<ApiEnvelope>(path`/members/invitations/${invitationId}/decline`, {}))
    .data?.data;
}
