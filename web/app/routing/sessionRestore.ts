import type { SignInClient } from '../../data/signIn/signInClient';
import { askForOpenedWorkspace } from './openedWorkspace';

let restoring: Promise<void> | null = null;

/**
 * Restores a stored session from its refresh token: the refresh, then the
 * space of a workspace the page was opened at, then whose session it is.
 * Once at a time: the page's start (at a workspace's address) and the
 * signed-in screens' guard share the one under way. Nothing is done for a
 * page with no stored session, or one it signed in or refreshed itself.
 */
export function restoreSession(signIn: SignInClient, pathname: string): Promise<void> {
  if (restoring) return restoring;
  const refreshToken = signIn.getRefreshToken();
  if (!refreshToken || signIn.holdsConfirmedSession()) return Promise.resolve();
  restoring = (async () => {
    try {
      await signIn.refresh(refreshToken);
      askForOpenedWorkspace(pathname);
      await signIn.me();
    } catch {
      // Decided by whatever session the sign-in client holds.
    }
  })().finally(() => {
    restoring = null;
  });
  return restoring;
}
