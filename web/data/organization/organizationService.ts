import { apiClient } from '../api/apiClient';
import type { ApiEnvelope } from '../records';
import { path } from '../requestPaths';

// The organization's calls: each resolves with the answer body and passes the
// HTTP client's error through.

export const OrgRole = {
  OWNER: 'owner',
  ADMIN: 'admin',
  MEMBER: 'member',
  VIEWER: 'viewer',
} as const;
export type OrgRole = (typeof OrgRole)[keyof typeof OrgRole];

export const MemberStatus = {
  ACTIVE: 'active',
  INACTIVE: 'inactive',
  PENDING: 'pending',
  SUSPENDED: 'suspended',
} as const;
export type MemberStatus = (typeof MemberStatus)[keyof typeof MemberStatus];

/** One membership of an organization. */
export interface OrgMember {
  id: string;
  userId: string;
  orgRoles: OrgRole[];
  status: MemberStatus;
  createdAt: string;
  user?: { name?: string; email?: string } | null;
}

/** The organization profile of the signed-in user. */
export interface Organization {
  id: string;
  orgName: string;
  owner?: { id: string; name?: string; email?: string } | null;
  members?: OrgMember[];
}

export async function createOrganization(
  payload: Record<string, unknown>,
): Promise<ApiEnvelope<unknown>> {
  return (await apiClient.post<ApiEnvelope<unknown>>('/organization-profile', payload)).data;
}

/** The signed-in user's organization profile. */
export async function getOrganization(): Promise<ApiEnvelope<Organization | null>> {
  return (await apiClient.get<ApiEnvelope<Organization | null>>('/organization-profile/')).data;
}

/** The members of the signed-in user's organization. */
export async function getOrgMembers(): Promise<ApiEnvelope<OrgMember[]>> {
  return (await apiClient.get<ApiEnvelope<OrgMember[]>>('/members/query')).data;
}

/** The signed-in user's membership of an organization. */
export async function getOrgMemberByOrgId(orgId: string): Promise<ApiEnvelope<OrgMember | null>> {
  return (await apiClient.get<ApiEnvelope<OrgMember | null>>(path`/org/${orgId}/member`)).data;
}

/** Invites an address into the organization. */
export async function addOrgMember(invitation: {
  email: string;
  orgRoles: OrgRole[];
  invitedBy: string;
}): Promise<ApiEnvelope<OrgMember>> {
  return (await apiClient.post<ApiEnvelope<OrgMember>>('/members', invitation)).data;
}

export async function updateOrgMember(
  memberId: string,
  change: { orgRoles: OrgRole[]; status: MemberStatus },
): Promise<ApiEnvelope<OrgMember>> {
  return (await apiClient.put<ApiEnvelope<OrgMember>>(path`/members/${memberId}`, change)).data;
}

export async function removeOrgMember(memberId: string): Promise<void> {
  await apiClient.delete(path`/members/${memberId}`);
}
