import { apiClient } from '../api/apiClient';
import type { ApiEnvelope, Playlist, Space } from '../records';
import { path } from '../requestPaths';

// The spaces' plain calls: no store actions; each resolves with the answer
// body and passes the HTTP client's error through. The thunks in
// spaceThunks.ts build on the list calls.

/** A list of spaces as the back end answers it: a bare array or an envelope. */
export type SpaceListAnswer = Space[] | ApiEnvelope<Space[]>;

/** The query of a list of spaces, sent as it is given. */
export type SpaceListQuery = Record<string, string | number>;

/** The spaces of a user, for the query's page, limit and view mode. */
export async function listUserSpaces(
  userId: string,
  params: SpaceListQuery,
): Promise<SpaceListAnswer> {
  return (await apiClient.get<SpaceListAnswer>(path`/spaces/user/${userId}`, { params })).data;
}

/** The spaces others share with a user, for the query's page and limit. */
export async function listSharedSpaces(
  userId: string,
  params: SpaceListQuery,
): Promise<ApiEnvelope<Space[]>> {
  return (
    await apiClient.get<ApiEnvelope<Space[]>>(path`/spaces/shared-with/${userId}`, { params })
  ).data;
}

export const invitationFailureText =
  'An unknown error occurred while accepting the space invitation';

export async function updateSharedUserStatus(body: Record<string, unknown>): Promise<unknown> {
  return (await apiClient.put('/spaces/update/pendingInviatation', body)).data;
}

export interface ExtractedPlaylist {
  success?: boolean;
  links?: { url: string }[] | null;
  [key: string]: unknown;
}

export async function extractPlaylistLinks(url: string): Promise<ExtractedPlaylist> {
  return (await apiClient.post<ExtractedPlaylist>('/spaces/extract-playlist', { url })).data;
}

export async function listPlaylists(spaceId: string): Promise<Playlist[]> {
  const body = (await apiClient.get<Playlist[] | null>(path`/spaces/${spaceId}/playlists`)).data;
  return Array.isArray(body) ? body : [];
}

export async function getPlaylist(spaceId: string, playlistId: string): Promise<Playlist> {
  return (await apiClient.get<Playlist>(path`/spaces/${spaceId}/playlists/${playlistId}`)).data;
}

export async function createPlaylist(spaceId: string, body: { name: string }): Promise<Playlist> {
  return (await apiClient.post<Playlist>(path`/spaces/${spaceId}/playlists`, body)).data;
}

export async function updatePlaylist(
  spaceId: string,
  playlistId: string,
  body: { name: string },
): Promise<Playlist> {
  return (await apiClient.patch<Playlist>(path`/spaces/${spaceId}/playlists/${playlistId}`, body))
    .data;
}

export async function deletePlaylist(spaceId: string, playlistId: string): Promise<void> {
  await apiClient.delete(path`/spaces/${spaceId}/playlists/${playlistId}`);
}

export async function addResourcesToPlaylist(
  spaceId: string,
  playlistId: string,
  resourceIds: string[],
): Promise<Playlist> {
  return (
    await apiClient.post<Playlist>(path`/spaces/${spaceId}/playlists/${playlistId}/resources`, {
      resourceIds,
    })
  ).data;
}

export async function removeResourceFromPlaylist(
  spaceId: string,
  playlistId: string,
  resourceId: string,
): Promise<void> {
  await apiClient.delete(path`/spaces/${spaceId}/playlists/${playlistId}/resources/${resourceId}`);
}

/**
 * Accepts the invitation to a space for a user, named by id or by e-mail
 * address (either may be absent).
 */
export async function acceptSpaceInvitation(
  spaceId: string,
  userId?: string | null,
  userEmail?: string | null,
): Promise<unknown> {
  const body: Record<string, string> = {};
  if (userId != null) body.userId = userId;
  if (userEmail != null) body.userEmail = userEmail;
  try {
    return (await apiClient.post(path`/spaces/${spaceId}/accept-invitation`, body)).data;
  } catch (error) {
    if (error instanceof Error) throw error;
    throw new Error(invitationFailureText);
  }
}
