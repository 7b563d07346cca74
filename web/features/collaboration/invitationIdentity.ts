/** Who the signed-in session belongs to, as far as an invitation cares. */
export interface SessionIdentity {
  userId: string;
  email: string;
}

/** The one identity field the acceptance sends. */
export type InvitationIdentity = { userId: string } | { userEmail: string };

/**
 * The identity to accept an invitation with. The link's identifier (an
 * e-mail address when it holds an at sign, else a user id) only says whom
 * the invitation was addressed to; what is sent always comes from the
 * session, and a link addressed to somebody else is refused (null), as is
 * any link without a session.
 */
export function invitationIdentity(
  identifier: string,
  session: SessionIdentity | null | undefined,
): InvitationIdentity | null {
  if (!session?.userId || !session.email) return null;
  if (identifier.includes('@')) {
    const addressed = identifier.trim().toLowerCase();
    return addressed === session.email.trim().toLowerCase() ? { userEmail: session.email } : null;
  }
  return identifier === session.userId ? { userId: session.userId } : null;
}
