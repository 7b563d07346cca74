import { type ReactNode, useEffect, useState } from 'react';
import { Navigate, useNavigate } from 'react-router';
import { restoreSession } from './sessionRestore';
import { takeReturnPath } from '../../shared/signIn/returnPath';
import { setChatUser } from '../../shared/support/chatWidget';
import { selectCurrentUser, userThunks } from '../../data/users/userSlice';
import { useSession, useSignIn, useUser } from '../../shared/signIn/hooks';
import { useAppDispatch, useAppSelector } from '../../data/hooks';

/**
 * Guards the signed-in screens: restores the session from its refresh token
 * once (unless the page signed in or refreshed it itself), loads the profile of whoever the session belongs to, and sends
 * anybody without a session to the login screen. A restored session goes
 * on to the place a screen kept for after the sign-in, when one is kept.
 */
export function ProtectedRoute({ children }: { children?: ReactNode }) {
  const signIn = useSignIn();
  const { isAuthenticated } = useSession();
  const { user } = useUser();
  const dispatch = useAppDispatch();
  const currentUser = useAppSelector(selectCurrentUser);
  // A session this page signed in or refreshed itself needs no restoring,
  // so the screen shows at once after the sign-in.
  const [checking, setChecking] = useState(() => !signIn.holdsConfirmedSession());
  const navigate = useNavigate();

  useEffect(() => {
    let mounted = true;
    const restore = async () => {
      await restoreSession(signIn, window.location.pathname);
      if (mounted) setChecking(false);
    };
    void restore();
    return () => {
      mounted = false;
    };
  }, [signIn]);

  // The profile is loaded only once the restore has ended, so its request
  // carries the restored session's token.
  useEffect(() => {
    if (!checking && isAuthenticated && user?.email)
      void dispatch(userThunks.getUserProfile(user.email));
  }, [checking, isAuthenticated, user, dispatch]);

  useEffect(() => {
    if (currentUser) setChatUser(currentUser);
  }, [currentUser]);

  useEffect(() => {
    if (checking || !isAuthenticated) return;
    const kept = takeReturnPath();
    if (kept) void navigate(kept, { replace: true });
  }, [checking, isAuthenticated, navigate]);

  if (checking) return <div />;
  if (!isAuthenticated) return <Navigate to="/login" replace />;
  return <>{children}</>;
}
