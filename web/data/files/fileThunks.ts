import { createAsyncThunk } from '@reduxjs/toolkit';
import { apiClient } from '../api/apiClient';
import type { ApiEnvelope, SnapshotFile } from '../records';
import { path, withShareToken } from '../requestPaths';

export interface UploadFileArgs {
  files: Blob[];
  fileType: string;
  entityId: string;
  entityName: string;
  userResourceId?: string | null;
}

export type FileListAnswer = ApiEnvelope<SnapshotFile[]>;
export type PreviewUrlAnswer = ApiEnvelope<{ url?: string | null }>;

/**
 * The multipart body of an upload: one "file" part per file in order, then
 * "fileType", "entityId" and "entityName", then "userResourceId" only when given.
 */
export function buildUploadForm({
  files,
  fileType,
  entityId,
  entityName,
  userResourceId,
}: UploadFileArgs): FormData {
  const form = new FormData();
  for (const file of files) form.append('file', file);
  form.append('fileType', fileType);
  form.append('entityId', entityId);
  form.append('entityName', entityName);
  if (userResourceId) form.append('userResourceId', userResourceId);
  return form;
}

const uploadFile = createAsyncThunk<unknown, UploadFileArgs>(
  'files/uploadFile',
  async (args) => (await apiClient.post('/uploadFile', buildUploadForm(args))).data,
);

const getResourceByExtractionId = createAsyncThunk<
  { content?: string; [key: string]: unknown },
  string
>(
  'resources/getByExtractionId',
  async (extractionId) =>
    (await apiClient.get(path`/resources/by-extraction/${extractionId}`)).data,
);

const getFilesByResourceId = createAsyncThunk<
  FileListAnswer,
  { userResourceId: string; accessToken?: string | null }
>('files/getByResourceId', async ({ userResourceId, accessToken }) => {
  const address = accessToken
    ? withShareToken(path`/getFiles/public/${userResourceId}/`, accessToken)
    : path`/getFiles/${userResourceId}`;
  return (await apiClient.get<FileListAnswer>(address)).data;
});

const getPreviewFileUrl = createAsyncThunk<
  PreviewUrlAnswer,
  { fileId: string; accessToken?: string | null }
>('/files/getPreviewUrl', async ({ fileId, accessToken }) => {
  const address = accessToken
    ? withShareToken(path`/file/previewUrl/public/${fileId}/`, accessToken)
    : path`/file/previewUrl/${fileId}`;
  return (await apiClient.get<PreviewUrlAnswer>(address)).data;
});

const deleteFile = createAsyncThunk<unknown, { fileId: string }>(
  'file/deleteFile',
  async ({ fileId }) =>
    (await apiClient.delete(`/deleteFile?id=${encodeURIComponent(fileId)}`)).data,
);

export const fileThunks = {
  uploadFile,
  getResourceByExtractionId,
  getFilesByResourceId,
  getPreviewFileUrl,
  deleteFile,
};
