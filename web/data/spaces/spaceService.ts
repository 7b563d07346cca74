import { apiClient, getShared } from '../api/apiClient';
import type {
  AddLinksResult,
  ApiEnvelope,
  LearningPath,
  Playlist,
  ResourceLinkInput,
  SharingSetting,
  SharingSettingRequest,
  Space,
  SpaceSearchHit,
} from '../records';
import { path, withShareToken } from '../requestPaths';

// The spaces' plain calls: no store actions; each resolves with the answer
// body and passes the HTTP client's error through. The thunks in
// spaceThunks.ts build on them.

/** A list of spaces as the back end answers it: a bare array or an envelope. */
export type SpaceListAnswer = Space[] | ApiEnvelope<Space[]>;

/** The query of a list of spaces, sent as it is given. */
export type SpaceListQuery = Record<string, string | number>;

/** The spaces of a user, for the query's page, limit and view mode. */
export async function listUserSpaces(
  userId: string,
  params: SpaceListQuery,
): Promise<SpaceListAnswer> {
  return getShared<SpaceListAnswer>(path`/spaces/user/${userId}`, params);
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

/** What a new space is made of, as the create call sends it. */
export interface NewSpaceBody {
  userId: string;
  title: string;
  description: string;
  resources: ResourceLinkInput[];
  createPlaylist?: boolean;
  playlistName?: string;
}

export async function createSpace(body: NewSpaceBody): Promise<Space> {
  return (await apiClient.post<Space>('/spaces', body)).data;
}

/** How long a space asked for ahead waits for the page that shows it before it is let go. */
const earlyAnswerLimitMs = 10_000;

let early: { spaceId: string; answer: Promise<Space>; askedAt: number } | null = null;

/**
 * Asks for a space (the signed-in reader's way) ahead of the page that shows
 * it, so that what its answer names can be asked for at once; that page's
 * `getSpace` takes the answer over, once, when it comes within a few seconds.
 */
export function getSpaceAhead(spaceId: string): Promise<Space> {
  const answer = getSpace(spaceId);
  early = { spaceId, answer, askedAt: performance.now() };
  answer.catch(() => {});
  return answer;
}

/** A space, through its share link when a token is given. */
export async function getSpace(spaceId: string, token?: string | null): Promise<Space> {
  const ahead = early;
  early = null;
  if (
    !token &&
    ahead?.spaceId === spaceId &&
    performance.now() - ahead.askedAt < earlyAnswerLimitMs
  )
    return ahead.answer;
  const address = token
    ? withShareToken(path`/public/spaces/${spaceId}/`, token)
    : path`/spaces/${spaceId}`;
  return (await apiClient.get<Space>(address)).data;
}

export async function updateSpace(spaceId: string, data: unknown): Promise<Space> {
  return (await apiClient.put<Space>(path`/spaces/${spaceId}`, data)).data;
}

export async function deleteSpace(spaceId: string): Promise<void> {
  await apiClient.delete(path`/spaces/${spaceId}`);
}

export async function cloneSpace(spaceId: string, userId: string): Promise<Space> {
  return (await apiClient.post<Space>(path`/spaces/${spaceId}/clone`, { userId })).data;
}

export async function addLinks(spaceId: string, data: unknown): Promise<AddLinksResult> {
  return (await apiClient.put<AddLinksResult>(path`/spaces/${spaceId}/links`, data)).data;
}

/** Starts the analysis of one resource of a space. */
export async function analyzeSpaceResource<T>(
  spaceId: string,
  resourceId: string,
  forceUpdate: boolean,
): Promise<T> {
  const query = `?resourceId=${encodeURIComponent(resourceId)}&forceUpdate=${forceUpdate ? 'true' : 'false'}`;
  return (await apiClient.post<T>(path`/spaces/${spaceId}/analyze` + query)).data;
}

/** The sharing setting's answer to a share or a removal of a shared user. */
export type SharingAnswer = ApiEnvelope<{ sharingSetting?: SharingSetting | null }>;

export async function shareSpace(
  spaceId: string,
  sharingSetting: SharingSettingRequest,
): Promise<SharingAnswer> {
  return (await apiClient.post<SharingAnswer>(path`spaces/${spaceId}/share`, { sharingSetting }))
    .data;
}

export async function removeSharedUser(spaceId: string, email: string): Promise<SharingAnswer> {
  return (
    await apiClient.delete<SharingAnswer>(path`/spaces/${spaceId}/shared-users`, {
      data: { email },
      headers: { 'Content-Type': 'application/json' },
    })
  ).data;
}

export async function getPublicUrl(spaceId: string): Promise<string> {
  return (await apiClient.get<string>(path`/spaces/${spaceId}/public`)).data;
}

export async function generateLearningPath(
  spaceId: string,
  masteryTopic?: string | null,
): Promise<LearningPath> {
  const body = masteryTopic ? { masteryTopic } : {};
  return (await apiClient.post<LearningPath>(path`/spaces/${spaceId}/learning-path`, body)).data;
}

export async function searchSpaces(
  body: { userId: string; query: string; limit: number },
  signal?: AbortSignal,
): Promise<ApiEnvelope<SpaceSearchHit[]>> {
  return (await apiClient.post<ApiEnvelope<SpaceSearchHit[]>>('/spaces/search', body, { signal }))
    .data;
}
