import { getSignInClient } from '../../data/signIn/signInSession';
import type { SignInClient } from '../../data/signIn/signInClient';
import { logChatActivity, resetChatSession } from '../../shared/support/chatWidget';

/**
 * Signs the user out and starts the page afresh on the login screen, so that
 * nothing of this user's state stays in memory for the next person.
 */
export async function logout(
  client: SignInClient = getSignInClient(),
  reload: (path: string) => void = (path) => window.location.assign(path),
): Promise<void> {
  logChatActivity('logout');
  try {
    localStorage.removeItem('token');
  } catch {
    // Storage may be unavailable; there is nothing to remove then.
  }
  resetChatSession();
  await client.logout();
  reload('/login');
}

/**
 * Follows a sign-out (or another user's sign-in) in another tab of this
 * origin: this tab starts afresh too, so nothing of the previous user's
 * state stays in its memory. Returns the function that stops following.
 */
export function reloadOnSessionReplacedElsewhere(
  client: SignInClient = getSignInClient(),
  reload: (path: string) => void = (path) => window.location.assign(path),
): () => void {
  return client.onSessionReplacedElsewhere((change) =>
    reload(change === 'signed-out' ? '/login' : '/'),
  );
}
