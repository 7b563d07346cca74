import { createAsyncThunk } from '@reduxjs/toolkit';
import { apiClient } from '../api/apiClient';
import type { ApiEnvelope, LearningStatus, MemorySection, SignalUsefulness } from '../records';
import { path, withShareToken } from '../requestPaths';

export type MemoryAnswer = ApiEnvelope<Record<string, MemorySection>>;

const getPostsBySpaceIdResourceId = createAsyncThunk<
  MemoryAnswer,
  { spaceId: string; resourceId: string; accessToken?: string | null }
>('memory/getPostsBySpaceIdResourceId', async ({ spaceId, resourceId, accessToken }) => {
  const address = accessToken
    ? withShareToken(path`/posts/public/space/${spaceId}/${resourceId}/`, accessToken)
    : path`/posts/space/${spaceId}/${resourceId}`;
  return (await apiClient.get<MemoryAnswer>(address)).data;
});

const updateLearningMemory = createAsyncThunk<
  unknown,
  {
    memoryId: string;
    signalUsefulness?: SignalUsefulness | null;
    learningStatus?: LearningStatus | null;
  }
>('memory/updateLearningMemory', async ({ memoryId, signalUsefulness, learningStatus }) => {
  const body: Record<string, string> = {};
  if (signalUsefulness != null) body.signalUsefulness = signalUsefulness;
  if (learningStatus != null) body.learningStatus = learningStatus;
  return (await apiClient.patch(path`/memory/${memoryId}`, body)).data;
});

export const memoryThunks = { getPostsBySpaceIdResourceId, updateLearningMemory };
