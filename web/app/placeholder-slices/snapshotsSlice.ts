import { createSlice } from '@reduxjs/toolkit';

export interface SnapshotsState {
  snapshots: unknown[];
  pendingSnapshots: unknown[];
  previewUrl: string;
}

const initialState: SnapshotsState = {
  snapshots: [],
  pendingSnapshots: [],
  previewUrl: '',
};

const snapshotsSlice = createSlice({ name: 'snapshots', initialState, reducers: {} });

export const snapshotsReducer = snapshotsSlice.reducer;
