import '@fontsource/inter/400.css';
import '@fontsource/inter/600.css';
import '@fontsource/inter/700.css';
import '@fontsource/inter/800.css';
import './styles/global.css';
import './styles/shell.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './app/App';
import { ErrorFallback } from './app/ErrorFallback';
import { RootErrorBoundary } from './app/RootErrorBoundary';
import { analyticsHost, analyticsKey } from './app/settings';
import { AnalyticsProvider } from './platform/analytics/AnalyticsProvider';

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
