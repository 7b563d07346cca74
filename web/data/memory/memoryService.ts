import { apiClient } from '../api/apiClient';
import type { ApiEnvelope, MemorySection } from '../records';
import { path, withShareToken } from '../requestPaths';

// The learning memory's plain calls: no store actions; each resolves with the
// answer body and passes the HTTP client's error through. The thunks in
// memoryThunks.ts build on them.

export type MemoryAnswer = ApiEnvelope<Record<string, MemorySection>>;

/** The posts of a space's resource, through its share link when a token is given. */
export async function listResourcePosts(
  spaceId: string,
  resourceId: string,
  accessToken?: string | null,
): Promise<MemoryAnswer> {
  const address = accessToken
    ? withShareToken(path`/posts/public/space/${spaceId}/${resourceId}/`, accessToken)
    : path`/posts/space/${spaceId}/${resourceId}`;
  return (await apiClient.get<MemoryAnswer>(address)).data;
}

export async function updateMemory(
  memoryId: string,
  body: Record<string, string>,
): Promise<unknown> {
  return (await apiClient.patch(path`/memory/${memoryId}`, body)).data;
}
