import { apiClient } from '../api/apiClient';
import type { ApiEnvelope } from '../records';
import { path, withShareToken } from '../requestPaths';

export type StreamAddressAnswer = ApiEnvelope<{ url?: string | null }>;

/**
 * Asks the back end for the address of a resource's progress stream. The
 * page's event-stream reader cannot send the session, so the REST client
 * asks for it (with the session when there is one, else with the public
 * space's share token) and the back end answers a signed address that is
 * good for opening the stream within a minute.
 */
export async function requestProgressStreamAddress(
  resourceId: string,
  accessToken?: string | null,
): Promise<string> {
  const address = path`/resources/${resourceId}/analysis-progress/address`;
  const answer = await apiClient.post<StreamAddressAnswer>(
    accessToken ? withShareToken(address, accessToken) : address,
  );
  const url = answer.data?.data?.url;
  if (typeof url !== 'string' || url === '') throw new Error('No progress stream address');
  return url;
}
