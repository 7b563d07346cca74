import { apiClient } from '../api/apiClient';
import type { ApiEnvelope, SnapshotFile } from '../records';
import { path, withShareToken } from '../requestPaths';

// The stored files' plain calls: no store actions; each resolves with the
// answer body and passes the HTTP client's error through. The thunks in
// fileThunks.ts build on them.

export type FileListAnswer = ApiEnvelope<SnapshotFile[]>;
export type PreviewUrlAnswer = ApiEnvelope<{ url?: string | null }>;

export async function uploadFile(form: FormData): Promise<unknown> {
  return (await apiClient.post('/uploadFile', form)).data;
}

/** The files of a user's resource, through its share link when a token is given. */
export async function listResourceFiles(
  userResourceId: string,
  accessToken?: string | null,
): Promise<FileListAnswer> {
  const address = accessToken
    ? withShareToken(path`/getFiles/public/${userResourceId}/`, accessToken)
    : path`/getFiles/${userResourceId}`;
  return (await apiClient.get<FileListAnswer>(address)).data;
}

/** A file's preview address, through its share link when a token is given. */
export async function getPreviewUrl(
  fileId: string,
  accessToken?: string | null,
): Promise<PreviewUrlAnswer> {
  const address = accessToken
    ? withShareToken(path`/file/previewUrl/public/${fileId}/`, accessToken)
    : path`/file/previewUrl/${fileId}`;
  return (await apiClient.get<PreviewUrlAnswer>(address)).data;
}

export async function deleteFile(fileId: string): Promise<unknown> {
  return (await apiClient.delete(`/deleteFile?id=${encodeURIComponent(fileId)}`)).data;
}
