import '@fontsource/inter/400.css';
import '@fontsource/inter/600.css';
import '@fontsource/inter/700.css';
import '@fontsource/inter/800.css';
import '../styles/global.css';
import '../styles/sharedRules.css';
import '../styles/shell.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { ErrorFallback } from './ErrorFallback';
import { RootErrorBoundary } from './RootErrorBoundary';
import { analyticsHost, analyticsKey } from '../data/settings';
import { AnalyticsProvider } from './analytics/AnalyticsProvider';
import { installTestHooks } from './testHooks';
import { preloadWorkspace } from './routing/signedInScreens';
import { markMotionPace } from '../shared/motion/motion';

// A static condition: every build but the end-to-end one drops the hooks.
if (import.meta.env.VITE_TEST_HOOKS === 'true') installTestHooks();

preloadWorkspace(window.location.pathname);
// Before the first paint: every screen's style sheets follow the pace.
markMotionPace();

const analyticsOptions = {
  api_host: analyticsHost,
  defaults: '2025-05-24',
  capture_exceptions: true,
  debug: false,
};

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <AnalyticsProvider apiKey={analyticsKey} options={analyticsOptions}>
      <RootErrorBoundary fallback={<ErrorFallback />} action="App Root" tags={{ level: 'root' }}>
        <App />
      </RootErrorBoundary>
    </AnalyticsProvider>
  </StrictMode>,
);
