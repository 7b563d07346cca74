import { MemberStatus, type OrgMember } from './organizationSlice';

/**
 * Whether a listed member is only invited: the address has been asked to
 * join and becomes a member once its owner accepts.
 */
export const isPendingInvitation = (member: OrgMember | null | undefined) =>
  member?.status === MemberStatus.PENDING;

/** The notice after an add that only invited the address. */
export const invitationSentNotice = (email: string) =>
  `Invitation sent to ${email}. It stays pending until it is accepted.`;

/** What the "Joined" column shows for a member who has not joined yet. */
export const pendingJoinedLabel = 'Invitation pending';
