import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import { failureText } from '../api/failures';
import { threadResourceId, type Comment, type Reaction, type Thread } from './threadRecords';
import { threadsPageLoaded, threadThunks } from './threadThunks';

export interface ThreadsState {
  /** The resource whose threads were fetched last; null after a clear. */
  resourceId: string | null;
  /** The thread the last successful create added, until a screen clears it. */
  newlyCreatedThread: Thread | null;
  threads: Thread[];
  /** One flag for every thread and comment operation in flight. */
  loading: boolean;
  error: string | null;
  /** Comment id to its whole reaction list as the back end last answered it. */
  reactions: Record<string, Reaction[]>;
  /** Comment id to true while a reaction request for it runs. */
  reactionLoading: Record<string, boolean>;
  /** The `requestId` of the latest thread-list load while it runs. */
  listLoad: string | null;
}

export const initialThreadsState: ThreadsState = {
  resourceId: null,
  newlyCreatedThread: null,
  threads: [],
  loading: false,
  error: null,
  reactions: {},
  reactionLoading: {},
  listLoad: null,
};

/** The comment whose reaction list holds a reaction, if any list does. */
function commentOfReaction(
  reactions: Record<string, Reaction[]>,
  reactionId: string,
): string | undefined {
  return Object.keys(reactions).find((commentId) =>
    reactions[commentId]?.some((reaction) => reaction.id === reactionId),
  );
}

function threadHoldingComment(threads: Thread[], commentId: string): Thread | undefined {
  return threads.find((thread) => thread.comments?.some((comment) => comment.id === commentId));
}

const {
  createThread,
  getThreadsByResource,
  deleteThread,
  addComment,
  editComment,
  deleteComment,
  getReactions,
  addReaction,
  removeReaction,
} = threadThunks;

const threadsSlice = createSlice({
  name: 'threads',
  initialState: initialThreadsState,
  reducers: {
    clearThreads(state) {
      state.threads = [];
      state.resourceId = null;
      state.reactions = {};
    },
    clearNewlyCreatedThread(state) {
      state.newlyCreatedThread = null;
    },
    setloadingStatus(state, action: PayloadAction<boolean>) {
      state.loading = action.payload;
    },
  },
  extraReducers: (builder) => {
    const started = (state: ThreadsState) => {
      state.loading = true;
      state.error = null;
    };
    builder
      .addCase(createThread.pending, started)
      .addCase(createThread.fulfilled, (state, action) => {
        state.loading = false;
        const answer = action.payload as { data?: Thread } & Thread;
        const found =
          answer && typeof answer === 'object' && 'data' in answer ? answer.data : answer;
        if (!found || typeof found !== 'object') return;
        const thread: Thread = { ...found, comments: found.comments ?? [] };
        if (state.resourceId !== null && state.resourceId !== threadResourceId(thread)) return;
        state.newlyCreatedThread = thread;
        state.threads.push(thread);
      })
      .addCase(createThread.rejected, (state, action) => {
        state.loading = false;
        state.error = failureText(action, 'Failed to create thread');
      })
      .addCase(getThreadsByResource.pending, (state, action) => {
        started(state);
        state.listLoad = action.meta.requestId;
      })
      .addCase(threadsPageLoaded, (state, action) => {
        const { requestId, resourceId, page, threads } = action.payload;
        if (requestId !== state.listLoad) return;
        if (page === 1) {
          // The first page is the list to show; the rest follows.
          state.loading = false;
          state.error = null;
          state.resourceId = resourceId;
          state.threads = threads;
          return;
        }
        if (state.resourceId !== resourceId) return;
        // A thread created meanwhile may come again in a later page.
        const known = new Set(state.threads.map((thread) => thread.id));
        for (const thread of threads) if (!known.has(thread.id)) state.threads.push(thread);
      })
      .addCase(getThreadsByResource.fulfilled, (state, action) => {
        const current = action.meta.requestId === state.listLoad;
        if (current) state.listLoad = null;
        state.loading = false;
        state.error = null;
        // The pages of the latest load are in already, with what changed since.
        if (current && action.meta.paged) return;
        state.resourceId = action.meta.arg;
        state.threads = Array.isArray(action.payload) ? action.payload : [];
      })
      .addCase(getThreadsByResource.rejected, (state, action) => {
        const current = action.meta.requestId === state.listLoad;
        if (current) state.listLoad = null;
        if (action.meta.aborted) {
          // Given up by its caller: nothing failed, and a later load may be running.
          if (current) state.loading = false;
          return;
        }
        state.loading = false;
        state.error = failureText(action, 'Failed to fetch threads');
        state.threads = [];
      })
      .addCase(deleteThread.pending, started)
      .addCase(deleteThread.fulfilled, (state, action) => {
        state.loading = false;
        state.threads = state.threads.filter((thread) => thread.id !== action.payload);
      })
      .addCase(deleteThread.rejected, (state, action) => {
        state.loading = false;
        state.error = failureText(action, 'Failed to delete thread');
      })
      .addCase(addComment.pending, started)
      .addCase(addComment.fulfilled, (state, action) => {
        state.loading = false;
        const { threadId, comment } = action.payload;
        const thread = state.threads.find((candidate) => candidate.id === threadId);
        if (!thread || !comment) return;
        (thread.comments ??= []).push(comment);
      })
      .addCase(addComment.rejected, (state, action) => {
        state.loading = false;
        state.error = failureText(action, 'Failed to add comment');
      })
      .addCase(editComment.pending, (state) => {
        state.loading = true;
      })
      .addCase(editComment.fulfilled, (state, action) => {
        state.loading = false;
        const { commentId, comment } = action.payload;
        const comments = threadHoldingComment(state.threads, commentId)?.comments;
        if (!comments) return;
        const index = comments.findIndex((candidate) => candidate.id === commentId);
        comments[index] = { ...comments[index], ...comment } as Comment;
      })
      .addCase(editComment.rejected, (state) => {
        state.loading = false;
      })
      .addCase(deleteComment.pending, (state) => {
        state.loading = true;
      })
      .addCase(deleteComment.fulfilled, (state, action) => {
        state.loading = false;
        const { commentId } = action.payload;
        const thread = threadHoldingComment(state.threads, commentId);
        if (thread?.comments)
          thread.comments = thread.comments.filter((comment) => comment.id !== commentId);
        delete state.reactions[commentId];
      })
      .addCase(deleteComment.rejected, (state) => {
        state.loading = false;
      })
      .addCase(getReactions.pending, (state, action) => {
        state.reactionLoading[action.meta.arg.commentId] = true;
      })
      .addCase(getReactions.fulfilled, (state, action) => {
        state.reactionLoading[action.payload.commentId] = false;
        state.reactions[action.payload.commentId] = action.payload.reactions;
      })
      .addCase(getReactions.rejected, (state, action) => {
        state.reactionLoading[action.meta.arg.commentId] = false;
        // Given up by the screen that asked: nothing failed.
        if (action.meta.aborted) return;
        state.error = failureText(action, 'Failed to fetch reactions');
      })
      .addCase(addReaction.pending, (state, action) => {
        state.reactionLoading[action.meta.arg.commentId] = true;
      })
      .addCase(addReaction.fulfilled, (state, action) => {
        state.reactionLoading[action.payload.commentId] = false;
        state.reactions[action.payload.commentId] = action.payload.reactions;
      })
      .addCase(addReaction.rejected, (state, action) => {
        state.reactionLoading[action.meta.arg.commentId] = false;
        state.error = failureText(action, 'Failed to add reaction');
      })
      .addCase(removeReaction.pending, (state, action) => {
        const commentId = commentOfReaction(state.reactions, action.meta.arg.reactionId);
        if (commentId !== undefined) state.reactionLoading[commentId] = true;
      })
      .addCase(removeReaction.fulfilled, (state, action) => {
        const commentId = commentOfReaction(state.reactions, action.payload.reactionId);
        if (commentId === undefined) return;
        state.reactionLoading[commentId] = false;
        state.reactions[commentId] = action.payload.reactions;
      })
      .addCase(removeReaction.rejected, (state, action) => {
        const commentId = commentOfReaction(state.reactions, action.meta.arg.reactionId);
        if (commentId !== undefined) state.reactionLoading[commentId] = false;
        state.error = failureText(action, 'Failed to remove reaction');
      });
  },
});

export const threadsReducer = threadsSlice.reducer;
export const threadsActions = threadsSlice.actions;
export const { clearThreads, clearNewlyCreatedThread, setloadingStatus } = threadsSlice.actions;

type WithThreads = { threads: ThreadsState };

export const selectThreads = (state: WithThreads) => state.threads.threads;
export const selectThreadsLoading = (state: WithThreads) => state.threads.loading;
export const selectReactions = (state: WithThreads) => state.threads.reactions;
export const selectReactionLoading = (state: WithThreads) => state.threads.reactionLoading;
export const selectNewlyCreatedThread = (state: WithThreads) => state.threads.newlyCreatedThread;
