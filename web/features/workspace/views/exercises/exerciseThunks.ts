import { createAsyncThunk } from '@reduxjs/toolkit';
import { rejectionText } from '../../../../data/api/failures';
import * as exerciseService from '../../../../data/exercises/exerciseService';
import type { MemoryPost } from '../../../../data/records';

export const deleteFailedText = 'Failed to delete exercise';
export const updateFailedText = 'Failed to update exercise';

export interface DeletedExercise {
  exerciseId: string;
  /** The section key of the exercise's branch: "branch_" and the branch index. */
  branchId: string;
}

const hasBody = (data: unknown) => data !== undefined && data !== null && data !== '';

/** Deletes an exercise; ends without a result when the answer has no body. */
const deleteExercise = createAsyncThunk<
  DeletedExercise | undefined,
  DeletedExercise,
  { rejectValue: string }
>('exercises/delete', async ({ exerciseId, branchId }, { rejectWithValue }) => {
  try {
    const answer = await exerciseService.deleteExercise(exerciseId);
    return hasBody(answer) ? { exerciseId, branchId } : undefined;
  } catch (error) {
    return rejectWithValue(rejectionText(error, deleteFailedText, 'message'));
  }
});

/** Saves an exercise's new text; resolves with the changed exercise, or nothing when the answer has none. */
const updateExercise = createAsyncThunk<
  MemoryPost | undefined,
  { exerciseId: string; title?: string | null; content: string },
  { rejectValue: string }
>('exercises/update', async ({ exerciseId, title, content }, { rejectWithValue }) => {
  const body: { title?: string; content: string } = { content };
  if (title != null) body.title = title;
  try {
    const answer = await exerciseService.updateExercise(exerciseId, body);
    const changed = answer ? answer.data : undefined;
    return changed ?? undefined;
  } catch (error) {
    return rejectWithValue(rejectionText(error, updateFailedText, 'message'));
  }
});

export const exerciseThunks = { deleteExercise, updateExercise };
export { deleteExercise, updateExercise };
