import { Suspense, type ReactNode } from 'react';
import { AppThemed } from '../../shared/components/AppThemed';
import AppHeader from '../header/AppHeader';

/**
 * The signed-in frame: the header above a screen that scrolls inside itself.
 * The header belongs to the layout's own module, so the two arrive together
 * and the frame never shows without its header; a screen still loading
 * leaves the area below the header empty.
 */
export default function MainLayout({ children }: { children?: ReactNode }) {
  return (
    <AppThemed>
      <div className="main-layout">
        <AppHeader />
        <main className="main-content">
          <Suspense fallback={null}>{children}</Suspense>
        </main>
      </div>
    </AppThemed>
  );
}
