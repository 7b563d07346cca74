import { apiClient } from '../api/apiClient';
import type { Playlist } from '../records';
import { path, withShareToken } from '../requestPaths';
import * as spaceService from './spaceService';

// The playlist reads of a space as its viewer may make them: a visitor of
// the public page holds the space's share token and reads through the public
// routes; anyone else reads with their session.

/** The space's playlists, through its share link when a token is given. */
export async function listPlaylistsOf(spaceId: string, token?: string | null): Promise<Playlist[]> {
  if (!token) return spaceService.listPlaylists(spaceId);
  const address = withShareToken(path`/public/spaces/${spaceId}/playlists`, token);
  const body = (await apiClient.get<Playlist[] | null>(address)).data;
  return Array.isArray(body) ? body : [];
}

/** One playlist with its ordered resources, through the share link when a token is given. */
export async function getPlaylistOf(
  spaceId: string,
  playlistId: string,
  token?: string | null,
): Promise<Playlist> {
  if (!token) return spaceService.getPlaylist(spaceId, playlistId);
  const address = withShareToken(path`/public/spaces/${spaceId}/playlists/${playlistId}`, token);
  return (await apiClient.get<Playlist>(address)).data;
}
