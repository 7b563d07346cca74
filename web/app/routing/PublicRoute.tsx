import type { ReactNode } from 'react';

/** The wrapper of the screens that need no sign-in. */
export function PublicRoute({ children }: { children?: ReactNode }) {
  return <>{children}</>;
}
