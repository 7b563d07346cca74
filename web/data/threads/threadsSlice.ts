import { createSlice } from '@reduxjs/toolkit';

export interface ThreadsState {
  resourceId: string | null;
  newlyCreatedThread: unknown | null;
  threads: unknown[];
  loading: boolean;
  error: string | null;
  reactions: Record<string, unknown[]>;
  reactionLoading: Record<string, boolean>;
}

const initialState: ThreadsState = {
  resourceId: null,
  newlyCreatedThread: null,
  threads: [],
  loading: false,
  error: null,
  reactions: {},
  reactionLoading: {},
};

const threadsSlice = createSlice({ name: 'threads', initialState, reducers: {} });

export const threadsReducer = threadsSlice.reducer;
