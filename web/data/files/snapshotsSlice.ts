import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import type { PendingSnapshot, SnapshotFile } from '../records';
import { fileThunks } from './fileThunks';

export interface SnapshotsState {
  snapshots: SnapshotFile[];
  /** Marks waiting to be captured, for every resource, in the order they were made. */
  pendingSnapshots: PendingSnapshot[];
  previewUrl: string;
}

export const initialSnapshotsState: SnapshotsState = {
  snapshots: [],
  pendingSnapshots: [],
  previewUrl: '',
};

/**
 * A mark of the moment `timestamp` (seconds into a video; 0 for other kinds)
 * of a resource, made at `now`.
 */
export function makePendingSnapshot(
  resourceId: string,
  timestamp: number,
  now: Date = new Date(),
): PendingSnapshot {
  return {
    id: `pending-${now.getTime()}`,
    resourceId,
    timestamp,
    fileName: `Marked at ${now.toLocaleTimeString()}`,
    status: 'pending',
    createdAt: now.toISOString(),
  };
}

const snapshotsSlice = createSlice({
  name: 'snapshots',
  initialState: initialSnapshotsState,
  reducers: {
    addPendingSnapshot(state, action: PayloadAction<PendingSnapshot>) {
      state.pendingSnapshots.push(action.payload);
    },
    removePendingSnapshot(state, action: PayloadAction<string>) {
      if (!state.pendingSnapshots.some((mark) => mark.id === action.payload)) return;
      state.pendingSnapshots = state.pendingSnapshots.filter((mark) => mark.id !== action.payload);
    },
    clearPreviewUrl(state) {
      state.previewUrl = '';
    },
  },
  extraReducers: (builder) => {
    const { getFilesByResourceId, getPreviewFileUrl } = fileThunks;
    builder
      .addCase(getFilesByResourceId.fulfilled, (state, action) => {
        const data = action.payload?.data;
        state.snapshots = Array.isArray(data) ? data : [];
      })
      .addCase(getPreviewFileUrl.fulfilled, (state, action) => {
        const url = action.payload?.data?.url;
        if (url) state.previewUrl = url;
      });
  },
});

export const snapshotsReducer = snapshotsSlice.reducer;
export const snapshotsActions = snapshotsSlice.actions;
export const { addPendingSnapshot, removePendingSnapshot, clearPreviewUrl } =
  snapshotsSlice.actions;

type WithSnapshots = { snapshots: SnapshotsState };

export const selectSnapshots = (state: WithSnapshots) => state.snapshots.snapshots;
export const selectPendingSnapshots = (state: WithSnapshots) => state.snapshots.pendingSnapshots;
export const selectPreviewUrl = (state: WithSnapshots) => state.snapshots.previewUrl;
