import { createSlice } from '@reduxjs/toolkit';

export interface MemoryState {
  postsBySection: Record<string, unknown>;
  dirtyKeys: Record<string, true>;
  loading: boolean;
  loaded: boolean;
}

const initialState: MemoryState = {
  postsBySection: {},
  dirtyKeys: {},
  loading: false,
  loaded: false,
};

const memorySlice = createSlice({ name: 'memory', initialState, reducers: {} });

export const memoryReducer = memorySlice.reducer;
