import { useEffect, useRef } from 'react';
import { useRouteError } from 'react-router';
import { useAnalytics } from './analytics/AnalyticsContext';
import { ErrorFallback } from './ErrorFallback';

/**
 * What the router shows in place of a screen that threw while it rendered
 * (or loaded): the application's error screen, with the error reported to
 * the analytics service's exception capture once.
 */
export function RouteErrorScreen() {
  const error = useRouteError();
  const analytics = useAnalytics();
  const reported = useRef<unknown>(undefined);
  useEffect(() => {
    if (reported.current === error) return;
    reported.current = error;
    analytics?.captureException(error, { action: 'Route', level: 'route' });
  }, [analytics, error]);
  return <ErrorFallback />;
}
