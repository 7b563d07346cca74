import { apiClient } from '../api/apiClient';
import type { PagedAnswer, RecentResource, Resource, ResourceSummary } from '../records';
import { path } from '../requestPaths';

// The resources' plain calls: no store actions; each resolves with the answer
// body and passes the HTTP client's error through. The thunks in
// resourceThunks.ts (and the extraction and summary thunks) build on them.

export async function updateResource(
  resourceId: string,
  updates: Partial<Resource>,
): Promise<Resource> {
  return (await apiClient.put<Resource>(path`/resources/${resourceId}`, updates)).data;
}

export async function deleteResource(resourceId: string): Promise<void> {
  await apiClient.delete(path`resources/${resourceId}`);
}

/** The recently opened resources; `spaceIds` is sent as one comma-separated value. */
export async function listRecentResources(
  query: { limit: number; shuffle: boolean; spaceIds?: string[] },
  signal?: AbortSignal,
): Promise<RecentResource[]> {
  const params: Record<string, unknown> = { limit: query.limit, shuffle: query.shuffle };
  if (query.spaceIds) params.spaceIds = query.spaceIds.join(',');
  return (await apiClient.get<RecentResource[]>('/resources/recent', { params, signal })).data;
}

/** Saves one edited node of an analysis map as the user's own version. */
export async function updateUserMap<T>(
  analysisId: string,
  body: Record<string, unknown>,
): Promise<T> {
  return (await apiClient.put<T>(path`/maps/${analysisId}`, body)).data;
}

/** The resource an extraction made. */
export async function getResourceByExtractionId<T>(extractionId: string): Promise<T> {
  return (await apiClient.get<T>(path`/resources/by-extraction/${extractionId}`)).data;
}

/** One page of the summaries of all of a user's resources. */
export async function listUserResourceSummaries(
  userId: string,
  params: { page: number; limit: number },
): Promise<PagedAnswer<ResourceSummary>> {
  return (
    await apiClient.get<PagedAnswer<ResourceSummary>>(path`/user/${userId}/resources`, { params })
  ).data;
}
