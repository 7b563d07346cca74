import { createSlice } from '@reduxjs/toolkit';

export interface ExerciseState {
  loading: boolean;
  /** Lessons of the open resource by analysis branch ("branch_" and the branch's index). */
  exercises: Record<string, unknown>;
}

const initialState: ExerciseState = {
  loading: false,
  exercises: {},
};

const exerciseSlice = createSlice({ name: 'exercise', initialState, reducers: {} });

export const exerciseReducer = exerciseSlice.reducer;
