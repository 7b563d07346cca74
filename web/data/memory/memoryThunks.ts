import { createAsyncThunk } from '@reduxjs/toolkit';
import type { LearningStatus, SignalUsefulness } from '../records';
import { listResourcePosts, type MemoryAnswer, updateMemory } from './memoryService';

export type { MemoryAnswer } from './memoryService';

const getPostsBySpaceIdResourceId = createAsyncThunk<
  MemoryAnswer,
  { spaceId: string; resourceId: string; accessToken?: string | null }
>('memory/getPostsBySpaceIdResourceId', async ({ spaceId, resourceId, accessToken }) => {
  return listResourcePosts(spaceId, resourceId, accessToken);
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
  return updateMemory(memoryId, body);
});

export const memoryThunks = { getPostsBySpaceIdResourceId, updateLearningMemory };
