import { Suspense, useCallback, useEffect, useState } from 'react';
import { Toaster } from 'react-hot-toast';
import { Provider } from 'react-redux';
import { RouterProvider } from 'react-router';
import { reloadOnSessionReplacedElsewhere } from './auth/logout';
import { BugReportModal } from './bugReport/BugReportModal';
import { OpenFailureDialog } from '../shared/components/OpenFailureDialog';
import { loadChatWidgetAfterPaint } from '../shared/support/chatWidget';
import { SignInProvider } from './signIn/SignInProvider';
import { appRouter } from './routing/appRouter';
import { chatWidgetId, signInProjectId } from '../data/settings';
import { appStore } from './store';
import { useBugReportShortcut } from './useBugReportShortcut';

/**
 * Toasts never take the pointer: clicks reach the controls under them and a
 * resting pointer does not hold them past their duration.
 */
export const toastOptions = {
  duration: 3000,
  style: { background: '#333', color: '#fff', pointerEvents: 'none' as const },
};

/**
 * The toasts start below the application header and a screen's own header
 * row (the space page's action bar), so the buttons there stay in view.
 */
export const toastContainerStyle = { top: 144 };

export function App() {
  const [bugReportOpen, setBugReportOpen] = useState(false);
  const openBugReport = useCallback(() => setBugReportOpen(true), []);
  const closeBugReport = useCallback(() => setBugReportOpen(false), []);

  useEffect(() => loadChatWidgetAfterPaint(chatWidgetId), []);
  useEffect(() => reloadOnSessionReplacedElsewhere(), []);
  useBugReportShortcut(openBugReport);

  return (
    <Provider store={appStore}>
      <SignInProvider projectId={signInProjectId}>
        {/* Screens load on demand; while one loads the previous stays, and a first load shows nothing. */}
        <Suspense fallback={null}>
          <RouterProvider router={appRouter} />
        </Suspense>
      </SignInProvider>
      <Toaster
        position="top-right"
        toastOptions={toastOptions}
        containerStyle={toastContainerStyle}
      />
      <BugReportModal isOpen={bugReportOpen} onClose={closeBugReport} />
      <OpenFailureDialog />
    </Provider>
  );
}
