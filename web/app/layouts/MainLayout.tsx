import { lazy, Suspense, type ReactNode } from 'react';

const AppHeader = lazy(() => import('../header/AppHeader'));

/** The signed-in frame: the header above a screen that scrolls inside itself. */
export function MainLayout({ children }: { children?: ReactNode }) {
  return (
    <div className="main-layout">
      <Suspense
        fallback={<div className="app-header app-header-placeholder" style={{ height: 64 }} />}
      >
        <AppHeader />
      </Suspense>
      <main className="main-content">{children}</main>
    </div>
  );
}
