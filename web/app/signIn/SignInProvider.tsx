import { type ReactNode, useState } from 'react';
import type { SignInClient } from '../../data/signIn/signInClient';
import { SignInContext } from '../../shared/signIn/SignInContext';
import { getSignInClient } from '../../data/signIn/signInSession';

interface SignInProviderProps {
  projectId: string;
  /** A client of one's own, for tests; otherwise the page's client for the project. */
  client?: SignInClient;
  children?: ReactNode;
}

export function SignInProvider({ projectId, client, children }: SignInProviderProps) {
  const [value] = useState(() => client ?? getSignInClient(projectId));
  return <SignInContext.Provider value={value}>{children}</SignInContext.Provider>;
}
