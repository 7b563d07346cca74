import { createSlice } from '@reduxjs/toolkit';

export interface ResourceState {
  currentResource: unknown | null;
  currentAnalysis: unknown | null;
  currentCausalAnalysis: unknown | null;
  currentQuestionAnalysis: unknown | null;
  isLoading: boolean;
  error: string | null;
  recentResources: unknown[];
  shuffledResources: unknown[] | null;
  isShuffled: boolean;
}

const initialState: ResourceState = {
  currentResource: null,
  currentAnalysis: null,
  currentCausalAnalysis: null,
  currentQuestionAnalysis: null,
  isLoading: false,
  error: null,
  recentResources: [],
  shuffledResources: null,
  isShuffled: false,
};

const resourceSlice = createSlice({ name: 'resource', initialState, reducers: {} });

export const resourceReducer = resourceSlice.reducer;
