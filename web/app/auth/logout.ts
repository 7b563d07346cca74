import { getSignInClient } from '../signIn/signInSession';
import type { SignInClient } from '../signIn/signInClient';
import { logChatActivity, resetChatSession } from '../support/chatWidget';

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
