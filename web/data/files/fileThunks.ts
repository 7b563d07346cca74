import { createAsyncThunk } from '@reduxjs/toolkit';
import { getResourceByExtractionId as readByExtractionId } from '../resources/resourceService';
import * as fileService from './fileService';
import type { FileListAnswer, PreviewUrlAnswer } from './fileService';

export type { FileListAnswer, PreviewUrlAnswer } from './fileService';

export interface UploadFileArgs {
  files: Blob[];
  fileType: string;
  entityId: string;
  entityName: string;
  userResourceId?: string | null;
}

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

const uploadFile = createAsyncThunk<unknown, UploadFileArgs>('files/uploadFile', async (args) =>
  fileService.uploadFile(buildUploadForm(args)),
);

const getResourceByExtractionId = createAsyncThunk<
  { content?: string; [key: string]: unknown },
  string
>('resources/getByExtractionId', async (extractionId) => readByExtractionId(extractionId));

const getFilesByResourceId = createAsyncThunk<
  FileListAnswer,
  { userResourceId: string; accessToken?: string | null }
>('files/getByResourceId', async ({ userResourceId, accessToken }) =>
  fileService.listResourceFiles(userResourceId, accessToken),
);

const getPreviewFileUrl = createAsyncThunk<
  PreviewUrlAnswer,
  { fileId: string; accessToken?: string | null }
>('/files/getPreviewUrl', async ({ fileId, accessToken }) =>
  fileService.getPreviewUrl(fileId, accessToken),
);

const deleteFile = createAsyncThunk<unknown, { fileId: string }>(
  'file/deleteFile',
  async ({ fileId }) => fileService.deleteFile(fileId),
);

export const fileThunks = {
  uploadFile,
  getResourceByExtractionId,
  getFilesByResourceId,
  getPreviewFileUrl,
  deleteFile,
};
