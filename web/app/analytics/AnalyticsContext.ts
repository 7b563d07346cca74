import { createContext, useContext } from 'react';
import type { AnalyticsClient } from './analyticsClient';

export const AnalyticsContext = createContext<AnalyticsClient | null>(null);

/** The analytics client of the nearest provider, or null outside one. */
export function useAnalytics(): AnalyticsClient | null {
  return useContext(AnalyticsContext);
}
