import { apiClient } from '../api/apiClient';
import type { ApiEnvelope } from '../records';
import type { FocusGoalModel } from '../ranking/spaceRanking';
import { path } from '../requestPaths';

/** The built-in "Recent" focus, which stands for no goal. */
export const recentFocusId = '__recent__';

export interface FocusGoalPayload {
  goalText?: string;
  shortName?: string;
  model?: FocusGoalModel | null;
  pinnedSpaceIds?: string[] | null;
  removedSpaceIds?: string[] | null;
  [key: string]: unknown;
}

/** A learning goal, kept by the back end as a user memory of the type "goal". */
export interface FocusGoal {
  id: string;
  isActive?: boolean;
  createdAt?: string;
  payload?: FocusGoalPayload | null;
  [key: string]: unknown;
}

/** The user's memories of a type (every caller asks for "goal"), in the server's order. */
export async function getUserMemories(memoryType?: string): Promise<FocusGoal[]> {
  const params = memoryType ? { memoryType } : undefined;
  const body = (await apiClient.get<ApiEnvelope<FocusGoal[]>>('/user-memory', { params })).data;
  return Array.isArray(body?.data) ? body.data : [];
}

/** Pins spaces to a goal; the goal's `pinnedSpaceIds` show the change when the goals are read again. */
export async function pinFocusSpaces(goalId: string, spaceIds: string[]): Promise<unknown> {
  return (
    await apiClient.post<ApiEnvelope>(path`/user-memory/${goalId}/focus-spaces/pin`, { spaceIds })
  ).data?.data;
}

/** Removes spaces from a goal's ranking (and from its pins). */
export async function removeFocusSpaces(goalId: string, spaceIds: string[]): Promise<unknown> {
  return (
    await apiClient.post<ApiEnvelope>(path`/user-memory/${goalId}/focus-spaces/remove`, {
      spaceIds,
    })
  ).data?.data;
}

/** Turns a sentence into a goal: the back end adds its short name and ranking model. */
export async function createGoal(goalText: string): Promise<FocusGoal> {
  return (await apiClient.post<ApiEnvelope<FocusGoal>>('/user-memory/goal', { goalText })).data
    .data as FocusGoal;
}

/** Makes the goal the user's only active one; answers it as the back end now holds it. */
export async function activateGoal(goalId: string): Promise<FocusGoal> {
  return (await apiClient.patch<ApiEnvelope<FocusGoal>>(path`/user-memory/${goalId}/activate`)).data
    .data as FocusGoal;
}

export async function deleteUserMemory(goalId: string): Promise<void> {
  await apiClient.delete(path`/user-memory/${goalId}`);
}

/** The six user-memory calls. */
export const userMemoryApi = {
  getUserMemories,
  createGoal,
  activateGoal,
  deleteUserMemory,
  pinFocusSpaces,
  removeFocusSpaces,
};
