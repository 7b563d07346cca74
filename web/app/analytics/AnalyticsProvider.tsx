import { type ReactNode, useEffect, useState } from 'react';
import { AnalyticsClient, type AnalyticsOptions } from './analyticsClient';
import { AnalyticsContext } from './AnalyticsContext';

interface AnalyticsProviderProps {
  apiKey: string;
  options: AnalyticsOptions;
  children?: ReactNode;
}

export function AnalyticsProvider({ apiKey, options, children }: AnalyticsProviderProps) {
  const [client] = useState(() => new AnalyticsClient(apiKey, options));
  useEffect(() => client.start(), [client]);
  return <AnalyticsContext.Provider value={client}>{children}</AnalyticsContext.Provider>;
}
