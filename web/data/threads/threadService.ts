import { apiClient } from '../api/apiClient';
import type { ApiEnvelope } from '../records';
import { path } from '../requestPaths';
import type { Comment, Reaction, Thread } from './threadRecords';

// The threads', comments' and reactions' plain calls: no store actions; each
// resolves with the answer body and passes the HTTP client's error through.
// The thunks in threadThunks.ts build on them.

/** The answer to a created thread: the thread in `data`, or the thread itself. */
export type CreateThreadAnswer = { data?: Thread } | Thread;

/** What a reaction call answers. */
export interface ReactionAnswer {
  success?: boolean;
  data?: Reaction[];
  action?: string;
  reactions?: Reaction[];
}

export async function createThread(body: {
  resourceId: string;
  positionX: number;
  positionY: number;
  comment: string;
}): Promise<CreateThreadAnswer> {
  return (await apiClient.post<CreateThreadAnswer>('/threads', body)).data;
}

/** One page of a resource's threads. */
export async function listResourceThreads(
  resourceId: string,
  params: { page: number; limit: number },
  signal?: AbortSignal,
): Promise<ApiEnvelope<Thread[]>> {
  return (
    await apiClient.get<ApiEnvelope<Thread[]>>(path`/threads/resource/${resourceId}`, {
      params,
      signal,
    })
  ).data;
}

export async function deleteThread(threadId: string): Promise<void> {
  await apiClient.delete(path`/threads/${threadId}`);
}

export async function moveThread(
  threadId: string,
  position: { positionX: number; positionY: number },
): Promise<{ data?: Thread }> {
  return (
    await apiClient.patch<{ data?: Thread }>(path`/threads/updatePosition/${threadId}`, position)
  ).data;
}

export async function addComment(body: {
  threadId: string;
  comment: string;
  createdBy: string;
}): Promise<{ data?: Comment }> {
  return (await apiClient.post<{ data?: Comment }>('/comments', body)).data;
}

export async function editComment(
  commentId: string,
  comment: string,
): Promise<{ data?: Partial<Comment> }> {
  return (
    await apiClient.put<{ data?: Partial<Comment> }>(path`/comments/${commentId}`, { comment })
  ).data;
}

export async function deleteComment(commentId: string): Promise<void> {
  await apiClient.delete(path`/comments/${commentId}`);
}

export async function listReactions(
  commentId: string,
  signal?: AbortSignal,
): Promise<ReactionAnswer> {
  return (await apiClient.get<ReactionAnswer>(path`/comments/${commentId}/reactions`, { signal }))
    .data;
}

export async function addReaction(commentId: string, emoji: string): Promise<ReactionAnswer> {
  return (await apiClient.post<ReactionAnswer>(path`/comments/${commentId}/reactions`, { emoji }))
    .data;
}

export async function removeReaction(reactionId: string): Promise<ReactionAnswer> {
  return (await apiClient.delete<ReactionAnswer>(path`/reactions/${reactionId}`)).data;
}
