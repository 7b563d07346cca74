import { useContext, useSyncExternalStore } from 'react';
import type { SignInClient, SignInUser } from '../../data/signIn/signInClient';
import { SignInContext } from './SignInContext';

/** The sign-in client of the nearest provider: refresh, me, logout and the token getters. */
export function useSignIn(): SignInClient {
  const client = useContext(SignInContext);
  if (!client) throw new Error('useSignIn must be used inside SignInProvider');
  return client;
}

function useSnapshot() {
  const client = useSignIn();
  return useSyncExternalStore(client.subscribe, client.getSnapshot);
}

export function useSession(): {
  isAuthenticated: boolean;
  isSessionLoading: boolean;
  sessionToken: string;
} {
  const snapshot = useSnapshot();
  return {
    isAuthenticated: snapshot.isAuthenticated,
    isSessionLoading: false,
    sessionToken: snapshot.sessionToken ?? '',
  };
}

export function useUser(): { user: SignInUser | null; isUserLoading: boolean } {
  const snapshot = useSnapshot();
  return { user: snapshot.user, isUserLoading: false };
}
