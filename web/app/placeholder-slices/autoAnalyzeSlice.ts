import { createSlice } from '@reduxjs/toolkit';

export interface AutoAnalyzeEntry {
  status: 'pending' | 'analyzing' | 'analyzed' | 'failed' | 'quota_skipped';
  progress: number;
}

export interface AutoAnalyzeState {
  statusMap: Record<string, AutoAnalyzeEntry>;
}

const initialState: AutoAnalyzeState = {
  statusMap: {},
};

const autoAnalyzeSlice = createSlice({ name: 'autoAnalyze', initialState, reducers: {} });

export const autoAnalyzeReducer = autoAnalyzeSlice.reducer;
