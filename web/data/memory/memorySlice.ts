import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import type { LearningStatus, MemorySection, SignalUsefulness } from '../records';
import { memoryThunks } from './memoryThunks';

export interface MemoryState {
  postsBySection: Record<string, MemorySection>;
  /** Sections whose status or usefulness the user changed since the last clear. */
  dirtyKeys: Record<string, true>;
  loading: boolean;
  loaded: boolean;
}

export const initialMemoryState: MemoryState = {
  postsBySection: {},
  dirtyKeys: {},
  loading: false,
  loaded: false,
};

/**
 * The sections after a load answered `loaded`: exactly the answer's keys, in
 * its order. A section the user changed locally keeps its own status and
 * usefulness where it has them, so a load that was already on its way when
 * the user acted does not undo the change.
 */
export function mergeLoadedMemory(
  local: Record<string, MemorySection>,
  dirtyKeys: Record<string, true>,
  loaded: Record<string, MemorySection>,
): Record<string, MemorySection> {
  const merged: Record<string, MemorySection> = {};
  for (const [key, section] of Object.entries(loaded)) {
    const mine = local[key];
    if (!dirtyKeys[key] || !mine) {
      merged[key] = section;
      continue;
    }
    merged[key] = {
      ...section,
      learningStatus: mine.learningStatus ?? section?.learningStatus,
      signalUsefulness: mine.signalUsefulness ?? section?.signalUsefulness,
    };
  }
  return merged;
}

const memorySlice = createSlice({
  name: 'memory',
  initialState: initialMemoryState,
  reducers: {
    clearMemory(state) {
      state.postsBySection = {};
      state.dirtyKeys = {};
      state.loaded = false;
    },
    updateLearningStatus(
      state,
      action: PayloadAction<{ sectionKey: string; learningStatus: LearningStatus }>,
    ) {
      const { sectionKey, learningStatus } = action.payload;
      state.postsBySection[sectionKey] = { ...state.postsBySection[sectionKey], learningStatus };
      state.dirtyKeys[sectionKey] = true;
    },
    updateSignalUsefulness(
      state,
      action: PayloadAction<{
        sectionKey: string;
        signalUsefulness: SignalUsefulness;
        learningStatus: LearningStatus;
      }>,
    ) {
      const { sectionKey, signalUsefulness, learningStatus } = action.payload;
      state.postsBySection[sectionKey] = {
        ...state.postsBySection[sectionKey],
        signalUsefulness,
        learningStatus,
      };
      state.dirtyKeys[sectionKey] = true;
    },
  },
  extraReducers: (builder) => {
    const { getPostsBySpaceIdResourceId } = memoryThunks;
    builder
      .addCase(getPostsBySpaceIdResourceId.pending, (state) => {
        state.loading = true;
      })
      .addCase(getPostsBySpaceIdResourceId.fulfilled, (state, action) => {
        state.loading = false;
        state.loaded = true;
        const data = action.payload?.data;
        if (!data) return;
        state.postsBySection = mergeLoadedMemory(state.postsBySection, state.dirtyKeys, data);
      })
      .addCase(getPostsBySpaceIdResourceId.rejected, (state) => {
        state.loading = false;
      });
  },
});

export const memoryReducer = memorySlice.reducer;
export const memoryActions = memorySlice.actions;
export const { clearMemory, updateLearningStatus, updateSignalUsefulness } = memorySlice.actions;

type WithMemory = { memory: MemoryState };

export const selectPostsBySection = (state: WithMemory) => state.memory.postsBySection;
export const selectMemorySection = (state: WithMemory, key: string) =>
  state.memory.postsBySection[key];
export const selectMemoryLoaded = (state: WithMemory) => state.memory.loaded;
