import { createAction, createAsyncThunk } from '@reduxjs/toolkit';
import type { Comment, Reaction, Thread } from './threadRecords';
import * as threadService from './threadService';
import type { CreateThreadAnswer, ReactionAnswer } from './threadService';

export type { CreateThreadAnswer } from './threadService';

export interface CreateThreadArgs {
  resourceId: string;
  positionX: number;
  positionY: number;
  initialComment: string;
}

const createThread = createAsyncThunk<CreateThreadAnswer, CreateThreadArgs>(
  'threads/create',
  async ({ resourceId, positionX, positionY, initialComment }) =>
    threadService.createThread({ resourceId, positionX, positionY, comment: initialComment }),
);

/** Threads asked for in one page of a resource's list. */
export const threadPageSize = 100;

/** One page of a resource's threads, as the list load that asked for it received it. */
export const threadsPageLoaded = createAction<{
  /** The `requestId` of the `getThreadsByResource` run. */
  requestId: string;
  resourceId: string;
  page: number;
  threads: Thread[];
}>('threads/pageLoaded');

/**
 * A resource's threads, page by page: the first page is shown as soon as it
 * arrives (`threadsPageLoaded`), the following ones are asked for in turn
 * and appended; aborting the run stops it between pages. An answer without
 * `pagination` is the whole list. `meta.paged` tells whether the pages
 * were handed to the store one by one.
 */
const getThreadsByResource = createAsyncThunk<
  Thread[] | undefined,
  string,
  { fulfilledMeta: { paged: boolean } }
>(
  'threads/getByResource',
  async (resourceId, { signal, dispatch, requestId, fulfillWithValue }) => {
    const pageOf = (page: number) =>
      threadService.listResourceThreads(resourceId, { page, limit: threadPageSize }, signal);
    const first = await pageOf(1);
    const pagination = first?.pagination;
    if (!pagination || !Array.isArray(first.data))
      return fulfillWithValue(first?.data, { paged: false });
    const all = [...first.data];
    dispatch(threadsPageLoaded({ requestId, resourceId, page: 1, threads: first.data }));
    for (let page = 2; page <= pagination.totalPages && !signal.aborted; page += 1) {
      const threads = (await pageOf(page))?.data;
      if (!Array.isArray(threads) || threads.length === 0 || signal.aborted) break;
      all.push(...threads);
      dispatch(threadsPageLoaded({ requestId, resourceId, page, threads }));
    }
    return fulfillWithValue(all, { paged: true });
  },
);

const deleteThread = createAsyncThunk<string, string>('threads/delete', async (threadId) => {
  await threadService.deleteThread(threadId);
  return threadId;
});

const addComment = createAsyncThunk<
  { threadId: string; comment: Comment | undefined; createdBy: string },
  { threadId: string; comment: string; createdBy: string }
>('threads/addComment', async ({ threadId, comment, createdBy }) => {
  const answer = await threadService.addComment({ threadId, comment, createdBy });
  return { threadId, comment: answer?.data, createdBy };
});

const editComment = createAsyncThunk<
  { commentId: string; comment: Partial<Comment> | undefined },
  { commentId: string; comment: string }
>('threads/editComment', async ({ commentId, comment }) => {
  const answer = await threadService.editComment(commentId, comment);
  return { commentId, comment: answer?.data };
});

const deleteComment = createAsyncThunk<{ commentId: string }, string>(
  'threads/deleteComment',
  async (commentId) => {
    await threadService.deleteComment(commentId);
    return { commentId };
  },
);

const updatedThreadPosition = createAsyncThunk<
  { threadId: string; thread: Thread | undefined },
  { threadId: string; positionX: number; positionY: number }
>('threads/updatePosition', async ({ threadId, positionX, positionY }) => {
  const answer = await threadService.moveThread(threadId, { positionX, positionY });
  return { threadId, thread: answer?.data };
});

/** The answer of a reaction call, refused unless it says `success`. */
function succeeded(answer: ReactionAnswer | undefined, failure: string): ReactionAnswer {
  if (answer?.success !== true) throw new Error(failure);
  return answer;
}

const getReactions = createAsyncThunk<
  { commentId: string; reactions: Reaction[] },
  { commentId: string }
>('reactions/get', async ({ commentId }, { signal }) => {
  const answer = await threadService.listReactions(commentId, signal);
  return { commentId, reactions: succeeded(answer, 'Failed to fetch reactions').data ?? [] };
});

const addReaction = createAsyncThunk<
  { commentId: string; action: string | undefined; reactions: Reaction[] },
  { commentId: string; emoji: string; [key: string]: unknown }
>('reactions/add', async ({ commentId, emoji }) => {
  const answer = succeeded(
    await threadService.addReaction(commentId, emoji),
    'Failed to add reaction',
  );
  return { commentId, action: answer.action, reactions: answer.reactions ?? [] };
});

const removeReaction = createAsyncThunk<
  { reactionId: string; reactions: Reaction[] },
  { reactionId: string; [key: string]: unknown }
>('reactions/remove', async ({ reactionId }) => {
  const answer = succeeded(
    await threadService.removeReaction(reactionId),
    'Failed to remove reaction',
  );
  return { reactionId, reactions: answer.reactions ?? [] };
});

/** The thread, comment and reaction calls of the back end, keyed by operation. */
export const threadThunks = {
  createThread,
  getThreadsByResource,
  deleteThread,
  addComment,
  editComment,
  deleteComment,
  updatedThreadPosition,
  getReactions,
  addReaction,
  removeReaction,
};
