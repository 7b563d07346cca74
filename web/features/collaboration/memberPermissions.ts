import type { Organization, OrgMember } from './organizationSlice';

export interface MemberPermissions {
  isOwner: boolean;
  isAdmin: boolean;
  /** Only then are "Add Member", the "Actions" column and the member form offered. */
  mayManage: boolean;
}

const managingRoles: readonly string[] = ['admin', 'owner'];

/** What the signed-in user may do on the members page of an organization. */
export function memberPermissions(
  userId: string | undefined,
  org: Organization | null,
): MemberPermissions {
  if (!userId || !org) return { isOwner: false, isAdmin: false, mayManage: false };
  const isOwner = org.owner?.id === userId;
  const isAdmin = (org.members ?? []).some(
    (member) =>
      member.userId === userId &&
      (member.orgRoles ?? []).some((role) => managingRoles.includes(role)),
  );
  return { isOwner, isAdmin, mayManage: isOwner || isAdmin };
}

/** True when the row offers edit and remove: never on the owner's own membership. */
export function rowIsManageable(
  permissions: MemberPermissions,
  org: Organization | null,
  member: OrgMember,
): boolean {
  return permissions.mayManage && member.userId !== org?.owner?.id;
}
