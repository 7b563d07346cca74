import { useEffect } from 'react';
import { useLocation, useNavigate, useParams } from 'react-router';
import { rememberReturnPath } from '../../shared/signIn/returnPath';
import { useUser } from '../../shared/signIn/hooks';
import { acceptSpaceInvitation } from '../../data/spaces/spaceService';
import { invitationIdentity } from './invitationIdentity';

/** How long the page stays after a successful acceptance before going home. */
export const acceptedPauseMs = 3000;

/**
 * Accepts the invitation to a shared space that the link names, for the
 * signed-in user, then goes to the home route. Opened without a session, it
 * keeps its own address for after the sign-in and goes home, which leads
 * to the sign-in screen.
 */
export default function AcceptInvitationPage() {
  const { spaceId, identifier } = useParams();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const { user } = useUser();
  // The one error the page shows: a link without its parts.
  const error =
    !spaceId || !identifier ? 'Invalid invitation link: Missing required parameters' : '';
  const sessionUserId = user?.userId ?? '';
  const sessionEmail = user?.email ?? '';

  useEffect(() => {
    if (!spaceId || !identifier) return;
    let current = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const identity = invitationIdentity(identifier, {
      userId: sessionUserId,
      email: sessionEmail,
    });
    if (!identity) {
      if (!sessionUserId || !sessionEmail) rememberReturnPath(pathname);
      void navigate('/');
      return;
    }
    const accept = async () => {
      try {
        await acceptSpaceInvitation(
          spaceId,
          'userId' in identity ? identity.userId : undefined,
          'userEmail' in identity ? identity.userEmail : undefined,
        );
        if (current) timer = setTimeout(() => void navigate('/'), acceptedPauseMs);
      } catch {
        if (current) void navigate('/');
      }
    };
    void accept();
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [spaceId, identifier, sessionUserId, sessionEmail, pathname, navigate]);

  if (error) {
    return (
      <div>
        <h1>Error</h1>
        <p>{error}</p>
        <button type="button" onClick={() => void navigate('/')}>
          Go to Home
        </button>
      </div>
    );
  }
  return (
    <div className="flex items-center justify-center min-h-screen bg-gray-100">
      <div className="p-6 max-w-sm w-full bg-white rounded-lg shadow-md">
        <div className="text-center" />
      </div>
    </div>
  );
}
