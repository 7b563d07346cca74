import { apiClient } from '../../app/api/apiClient';

export interface SubscriptionStatus {
  subscription: unknown | null;
  usage: unknown | null;
}

/** The signed-in user's subscription and usage; passes the HTTP client's error through. */
export async function getSubscriptionStatus(): Promise<{ data: SubscriptionStatus }> {
  return (await apiClient.get<{ data: SubscriptionStatus }>('/billing/subscription')).data;
}
