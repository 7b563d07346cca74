import { apiClient } from '../api/apiClient';
import type { MemoryPost } from '../records';
import { path } from '../requestPaths';

// An exercise's calls: each resolves with the answer body and passes the HTTP
// client's error through.

/** Deletes an exercise; the body may be empty. */
export async function deleteExercise(exerciseId: string): Promise<unknown> {
  return (await apiClient.delete<unknown>(path`/exercise/${exerciseId}`)).data;
}

/** Saves an exercise's new text; an empty body or one with the changed exercise. */
export async function updateExercise(
  exerciseId: string,
  change: { title?: string; content: string },
): Promise<{ data?: MemoryPost } | ''> {
  return (await apiClient.patch<{ data?: MemoryPost } | ''>(path`/exercise/${exerciseId}`, change))
    .data;
}
