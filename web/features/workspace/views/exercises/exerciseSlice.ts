import { createSlice } from '@reduxjs/toolkit';
import toast from 'react-hot-toast';
import { failureText } from '../../../../data/api/failures';
import type { MemoryPost } from '../../../../data/records';
import {
  deleteExercise,
  deleteFailedText,
  updateExercise,
  updateFailedText,
} from './exerciseThunks';

/**
 * The exercises' edits and deletions. The exercises themselves live in the
 * learning memory; this slice only tells the user how a change went.
 */
export interface ExerciseState {
  loading: boolean;
  /** The exercises of the open resource keyed by branch ("branch_" and the branch index). */
  exercises: Record<string, MemoryPost[]>;
  /** The text of the last failed change, null after a success. */
  error: string | null;
}

const initialState: ExerciseState = { loading: false, exercises: {}, error: null };

const exerciseSlice = createSlice({
  name: 'exercise',
  initialState,
  reducers: {},
  extraReducers: (builder) => {
    builder
      .addCase(deleteExercise.fulfilled, (state, action) => {
        state.error = null;
        if (action.payload) toast.success('Exercise deleted successfully');
      })
      .addCase(deleteExercise.rejected, (state, action) => {
        state.error = failureText(action, deleteFailedText);
        toast.error(state.error);
      })
      .addCase(updateExercise.fulfilled, (state, action) => {
        state.error = null;
        if (action.payload) toast.success('Exercise updated successfully');
      })
      .addCase(updateExercise.rejected, (state, action) => {
        state.error = failureText(action, updateFailedText);
        toast.error(state.error);
      });
  },
});

export const exerciseReducer = exerciseSlice.reducer;
