import { signInHost, signInProjectId } from '../settings';
import { SignInClient } from './signInClient';

const clients = new Map<string, SignInClient>();

/** The page's one sign-in client for a project (the configured project by default). */
export function getSignInClient(projectId: string = signInProjectId): SignInClient {
  let client = clients.get(projectId);
  if (!client) {
    client = new SignInClient({ projectId, baseUrl: signInHost });
    clients.set(projectId, client);
  }
  return client;
}

/**
 * The session token for a request, renewing an expired session first; an
 * empty text when nobody is signed in.
 */
export function getSessionToken(): Promise<string> {
  return getSignInClient().liveSessionToken();
}

/** The stored refresh token, or an empty text. */
export function getRefreshToken(): string {
  return getSignInClient().getRefreshToken();
}
