import type { ReactNode } from 'react';

/** The frame of the settings pages. */
export function SettingsFrame({ children }: { children: ReactNode }) {
  return <div className="app-container">{children}</div>;
}
