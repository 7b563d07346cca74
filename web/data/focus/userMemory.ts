import { apiClient } from '../../app/api/apiClient';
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
