import { configureStore, type UnknownAction } from '@reduxjs/toolkit';
import { describe, expect, it, vi } from 'vitest';
import { installFakeApi, type FakeAnswer, type RecordedRequest } from '../../test/fakeApi';
import type { Comment, Reaction, Thread } from './threadRecords';
import {
  clearNewlyCreatedThread,
  clearThreads,
  initialThreadsState,
  setloadingStatus,
  threadsReducer,
  type ThreadsState,
} from './threadsSlice';
import { threadThunks } from './threadThunks';

const api = installFakeApi();

const ann = { id: 'u1', name: 'Ann' };
const comment = (id: string, extra: Partial<Comment> = {}): Comment => ({
  id,
  comment: `text ${id}`,
  createdAt: '2026-01-01T00:00:00Z',
  user: ann,
  ...extra,
});
const thread = (id: string, extra: Partial<Thread> = {}): Thread => ({
  id,
  resource: 'rA',
  positionX: 10,
  positionY: 20,
  createdBy: 'u1',
  comments: [comment(`${id}-c1`)],
  ...extra,
});
const reaction = (id: string, emoji: string, userId = 'u1'): Reaction => ({ id, emoji, userId });

function storeWith(state: Partial<ThreadsState> = {}) {
  return configureStore({
    reducer: { threads: threadsReducer },
    preloadedState: { threads: { ...initialThreadsState, ...state } },
  });
}
type Store = ReturnType<typeof storeWith>;

const ok = (body: unknown): FakeAnswer => ({ status: 200, body });

describe('thread thunks', () => {
  it.each<[string, (store: Store) => Promise<unknown>, string, string, unknown]>([
    [
      'createThread',
      (s) =>
        s.dispatch(
          threadThunks.createThread({
            resourceId: 'rA',
            positionX: 1.5,
            positionY: -2,
            initialComment: 'Hi',
          }),
        ),
      'POST',
      '/threads',
      { resourceId: 'rA', positionX: 1.5, positionY: -2, comment: 'Hi' },
    ],
    [
      'getThreadsByResource',
      (s) => s.dispatch(threadThunks.getThreadsByResource('r/1')),
      'GET',
      '/threads/resource/r%2F1?page=1&limit=100',
      undefined,
    ],
    [
      'deleteThread',
      (s) => s.dispatch(threadThunks.deleteThread('t1')),
      'DELETE',
      '/threads/t1',
      undefined,
    ],
    [
      'addComment',
      (s) => s.dispatch(threadThunks.addComment({ threadId: 't1', comment: 'x', createdBy: 'u1' })),
      'POST',
      '/comments',
      { threadId: 't1', comment: 'x', createdBy: 'u1' },
    ],
    [
      'editComment',
      (s) => s.dispatch(threadThunks.editComment({ commentId: 'c1', comment: 'y' })),
      'PUT',
      '/comments/c1',
      { comment: 'y' },
    ],
    [
      'deleteComment',
      (s) => s.dispatch(threadThunks.deleteComment('c1')),
      'DELETE',
      '/comments/c1',
      undefined,
    ],
    [
      'updatedThreadPosition',
      (s) =>
        s.dispatch(
          threadThunks.updatedThreadPosition({ threadId: 't1', positionX: 5, positionY: 6 }),
        ),
      'PATCH',
      '/threads/updatePosition/t1',
      { positionX: 5, positionY: 6 },
    ],
    [
      'getReactions',
      (s) => s.dispatch(threadThunks.getReactions({ commentId: 'c1' })),
      'GET',
      '/comments/c1/reactions',
      undefined,
    ],
    [
      'addReaction, other fields left out',
      (s) =>
        s.dispatch(threadThunks.addReaction({ commentId: 'c1', emoji: '👍', userName: 'Ann' })),
      'POST',
      '/comments/c1/reactions',
      { emoji: '👍' },
    ],
    [
      'removeReaction, other fields left out',
      (s) => s.dispatch(threadThunks.removeReaction({ reactionId: 'x1', commentId: 'c1' })),
      'DELETE',
      '/reactions/x1',
      undefined,
    ],
  ])('%s sends its request', async (_, run, method, url, body) => {
    api.answer = () => ok({ success: true });
    await run(storeWith());
    const [request] = api.requests as [RecordedRequest];
    expect(api.requests).toHaveLength(1);
    expect([request.method, request.url, request.body]).toEqual([method, url, body]);
  });

  it.each<[string, (store: Store) => Promise<{ meta: { requestStatus: string } }>, string]>([
    [
      'getReactions',
      (s) => s.dispatch(threadThunks.getReactions({ commentId: 'c1' })),
      'Failed to fetch reactions',
    ],
    [
      'addReaction',
      (s) => s.dispatch(threadThunks.addReaction({ commentId: 'c1', emoji: '👍' })),
      'Failed to add reaction',
    ],
    [
      'removeReaction',
      (s) => s.dispatch(threadThunks.removeReaction({ reactionId: 'x1' })),
      'Failed to remove reaction',
    ],
  ])('%s fails unless the answer says success', async (_, run, text) => {
    api.answer = () => ok({ success: false, data: [], reactions: [] });
    const store = storeWith({ reactions: { c1: [reaction('x1', '👍')] } });
    const result = await run(store);
    expect(result.meta.requestStatus).toBe('rejected');
    expect(store.getState().threads.error).toBe(text);
    expect(store.getState().threads.reactions).toEqual({ c1: [reaction('x1', '👍')] });
    expect(store.getState().threads.reactionLoading.c1).toBe(false);
  });
});

// How the slice answers each thunk: the state before, the answer of the fake
// back end, the dispatch, and the fields of the state after.
describe('threads slice', () => {
  it.each<
    [
      string,
      Partial<ThreadsState>,
      FakeAnswer,
      (store: Store) => Promise<unknown>,
      Partial<ThreadsState>,
    ]
  >([
    [
      'a created thread answered in data joins the loaded resource with an empty comment list',
      { resourceId: 'rA', threads: [thread('t1')] },
      ok({ data: { id: 't2', resource: 'rA', positionX: 3, positionY: 4 } }),
      (s) =>
        s.dispatch(
          threadThunks.createThread({
            resourceId: 'rA',
            positionX: 3,
            positionY: 4,
            initialComment: 'a',
          }),
        ),
      {
        threads: [
          thread('t1'),
          { id: 't2', resource: 'rA', positionX: 3, positionY: 4, comments: [] },
        ],
        newlyCreatedThread: { id: 't2', resource: 'rA', positionX: 3, positionY: 4, comments: [] },
        loading: false,
      },
    ],
    [
      'a created thread answered without data is the answer itself, resource as an object',
      { resourceId: 'rA' },
      ok(thread('t2', { resource: { id: 'rA' } })),
      (s) =>
        s.dispatch(
          threadThunks.createThread({
            resourceId: 'rA',
            positionX: 1,
            positionY: 1,
            initialComment: 'a',
          }),
        ),
      {
        threads: [thread('t2', { resource: { id: 'rA' } })],
        newlyCreatedThread: thread('t2', { resource: { id: 'rA' } }),
      },
    ],
    [
      'after a clear a thread of any resource is added',
      {},
      ok({ data: thread('t9', { resource: 'rZ' }) }),
      (s) =>
        s.dispatch(
          threadThunks.createThread({
            resourceId: 'rZ',
            positionX: 0,
            positionY: 0,
            initialComment: 'a',
          }),
        ),
      {
        threads: [thread('t9', { resource: 'rZ' })],
        newlyCreatedThread: thread('t9', { resource: 'rZ' }),
      },
    ],
    [
      'a thread created for another resource than the loaded one is kept nowhere',
      { resourceId: 'rA', threads: [thread('t1')] },
      ok({ data: thread('t2', { resource: 'rB' }) }),
      (s) =>
        s.dispatch(
          threadThunks.createThread({
            resourceId: 'rB',
            positionX: 1,
            positionY: 1,
            initialComment: 'a',
          }),
        ),
      { threads: [thread('t1')], newlyCreatedThread: null, loading: false },
    ],
    [
      'a failed create keeps the list and records the answer text',
      { resourceId: 'rA', threads: [thread('t1')] },
      { status: 500 },
      (s) =>
        s.dispatch(
          threadThunks.createThread({
            resourceId: 'rA',
            positionX: 1,
            positionY: 1,
            initialComment: 'a',
          }),
        ),
      { threads: [thread('t1')], loading: false, error: 'Request failed with status code 500' },
    ],
    [
      'a fetch replaces the list and names the resource',
      { resourceId: 'rA', threads: [thread('t1')], error: 'old' },
      ok({ data: [thread('t5', { resource: 'rB' })] }),
      (s) => s.dispatch(threadThunks.getThreadsByResource('rB')),
      {
        resourceId: 'rB',
        threads: [thread('t5', { resource: 'rB' })],
        error: null,
        loading: false,
      },
    ],
    [
      'a fetch answered without data gives an empty list',
      { threads: [thread('t1')] },
      ok({ success: true }),
      (s) => s.dispatch(threadThunks.getThreadsByResource('rA')),
      { resourceId: 'rA', threads: [] },
    ],
    [
      'a failed fetch empties the list and keeps the resource',
      { resourceId: 'rA', threads: [thread('t1')] },
      { status: 404 },
      (s) => s.dispatch(threadThunks.getThreadsByResource('rB')),
      {
        resourceId: 'rA',
        threads: [],
        error: 'Request failed with status code 404',
        loading: false,
      },
    ],
    [
      'a deleted thread leaves the list',
      { threads: [thread('t1'), thread('t2')], loading: true },
      ok({}),
      (s) => s.dispatch(threadThunks.deleteThread('t1')),
      { threads: [thread('t2')], loading: false },
    ],
    [
      'a failed delete keeps the thread',
      { threads: [thread('t1')] },
      { status: 403 },
      (s) => s.dispatch(threadThunks.deleteThread('t1')),
      { threads: [thread('t1')], error: 'Request failed with status code 403' },
    ],
    [
      'an added comment goes to the end of its thread',
      { threads: [thread('t1'), thread('t2')] },
      ok({ data: comment('new') }),
      (s) => s.dispatch(threadThunks.addComment({ threadId: 't2', comment: 'x', createdBy: 'u1' })),
      {
        threads: [thread('t1'), thread('t2', { comments: [comment('t2-c1'), comment('new')] })],
        loading: false,
      },
    ],
    [
      'a comment answered for a thread that is not loaded is dropped',
      { threads: [thread('t1')] },
      ok({ data: comment('new') }),
      (s) => s.dispatch(threadThunks.addComment({ threadId: 'tX', comment: 'x', createdBy: 'u1' })),
      { threads: [thread('t1')] },
    ],
    [
      'an added comment answered without data adds nothing',
      { threads: [thread('t1')] },
      ok({ success: true }),
      (s) => s.dispatch(threadThunks.addComment({ threadId: 't1', comment: 'x', createdBy: 'u1' })),
      { threads: [thread('t1')] },
    ],
    [
      'a failed comment records the fixed text when the failure has none',
      { threads: [thread('t1')] },
      { status: 400 },
      (s) => s.dispatch(threadThunks.addComment({ threadId: 't1', comment: 'x', createdBy: 'u1' })),
      { threads: [thread('t1')], error: 'Request failed with status code 400' },
    ],
    [
      'an edit overlays the answer and keeps the fields it lacks',
      { threads: [thread('t1'), thread('t2')] },
      ok({ data: { comment: 'changed' } }),
      (s) => s.dispatch(threadThunks.editComment({ commentId: 't2-c1', comment: 'changed' })),
      {
        threads: [
          thread('t1'),
          thread('t2', { comments: [comment('t2-c1', { comment: 'changed' })] }),
        ],
      },
    ],
    [
      'a deleted comment leaves its thread and its reactions',
      {
        threads: [thread('t1', { comments: [comment('c1'), comment('c2')] })],
        reactions: { c1: [reaction('x1', '👍')], c2: [] },
      },
      ok({}),
      (s) => s.dispatch(threadThunks.deleteComment('c1')),
      {
        threads: [thread('t1', { comments: [comment('c2')] })],
        reactions: { c2: [] },
        loading: false,
      },
    ],
    [
      'a moved thread changes nothing in the store',
      { threads: [thread('t1')] },
      ok({ data: thread('t1', { positionX: 99 }) }),
      (s) =>
        s.dispatch(
          threadThunks.updatedThreadPosition({ threadId: 't1', positionX: 99, positionY: 1 }),
        ),
      { threads: [thread('t1')], loading: false, error: null },
    ],
    [
      'read reactions are the comment’s list',
      {},
      ok({ success: true, data: [reaction('x1', '🎉')] }),
      (s) => s.dispatch(threadThunks.getReactions({ commentId: 'c1' })),
      { reactions: { c1: [reaction('x1', '🎉')] }, reactionLoading: { c1: false } },
    ],
    [
      'an added reaction replaces the list with the answer’s whole list',
      { reactions: { c1: [reaction('x1', '🎉', 'u2')] } },
      ok({
        success: true,
        action: 'added',
        reactions: [reaction('x1', '🎉', 'u2'), reaction('x2', '👍')],
      }),
      (s) => s.dispatch(threadThunks.addReaction({ commentId: 'c1', emoji: '👍' })),
      {
        reactions: { c1: [reaction('x1', '🎉', 'u2'), reaction('x2', '👍')] },
        reactionLoading: { c1: false },
      },
    ],
    [
      'a removed reaction replaces the list of the comment that held it',
      { reactions: { c1: [], c2: [reaction('x1', '🎉'), reaction('x2', '👍')] } },
      ok({ success: true, reactions: [reaction('x2', '👍')] }),
      (s) => s.dispatch(threadThunks.removeReaction({ reactionId: 'x1' })),
      { reactions: { c1: [], c2: [reaction('x2', '👍')] }, reactionLoading: { c2: false } },
    ],
    [
      'a removed reaction that no list holds drops the answer',
      { reactions: { c1: [reaction('x2', '👍')] } },
      ok({ success: true, reactions: [] }),
      (s) => s.dispatch(threadThunks.removeReaction({ reactionId: 'x9' })),
      { reactions: { c1: [reaction('x2', '👍')] }, reactionLoading: {} },
    ],
  ])('%s', async (_, before, answer, run, after) => {
    api.answer = () => answer;
    const store = storeWith(before);
    await run(store);
    expect(store.getState().threads).toMatchObject(after);
  });

  it('marks the operation in flight', async () => {
    let answer: ((value: FakeAnswer) => void) | undefined;
    api.answer = () => new Promise<FakeAnswer>((resolve) => (answer = resolve));
    const reply = async (value: FakeAnswer) => {
      await vi.waitFor(() => expect(answer).toBeDefined());
      answer!(value);
      answer = undefined;
    };
    const store = storeWith({ error: 'old', reactions: { c1: [reaction('x1', '👍')] } });
    const fetching = store.dispatch(threadThunks.getThreadsByResource('rA'));
    expect(store.getState().threads).toMatchObject({ loading: true, error: null });
    await reply(ok({ data: [] }));
    await fetching;
    const removing = store.dispatch(threadThunks.removeReaction({ reactionId: 'x1' }));
    expect(store.getState().threads.reactionLoading).toEqual({ c1: true });
    await reply(ok({ success: true, reactions: [] }));
    await removing;
    expect(store.getState().threads.reactionLoading).toEqual({ c1: false });
  });

  it.each<[string, Partial<ThreadsState>, UnknownAction, Partial<ThreadsState>]>([
    [
      'clearThreads empties the lists and forgets the resource, keeping the flags',
      {
        resourceId: 'rA',
        threads: [thread('t1')],
        reactions: { c1: [] },
        reactionLoading: { c1: true },
        newlyCreatedThread: thread('t1'),
        loading: true,
        error: 'e',
      },
      clearThreads(),
      {
        resourceId: null,
        threads: [],
        reactions: {},
        reactionLoading: { c1: true },
        newlyCreatedThread: thread('t1'),
        loading: true,
        error: 'e',
      },
    ],
    [
      'clearNewlyCreatedThread forgets the new thread only',
      { threads: [thread('t1')], newlyCreatedThread: thread('t1') },
      clearNewlyCreatedThread(),
      { threads: [thread('t1')], newlyCreatedThread: null },
    ],
    [
      'setloadingStatus sets the flag',
      { loading: true },
      setloadingStatus(false),
      { loading: false },
    ],
  ])('%s', (_, before, action, after) => {
    expect(threadsReducer({ ...initialThreadsState, ...before }, action)).toEqual({
      ...initialThreadsState,
      ...after,
    });
  });

  it('uses the action type strings other screens dispatch', () => {
    expect([clearThreads.type, clearNewlyCreatedThread.type, setloadingStatus.type]).toEqual([
      'threads/clearThreads',
      'threads/clearNewlyCreatedThread',
      'threads/setloadingStatus',
    ]);
    expect(Object.values(threadThunks).map((thunk) => thunk.typePrefix)).toEqual([
      'threads/create',
      'threads/getByResource',
      'threads/delete',
      'threads/addComment',
      'threads/editComment',
      'threads/deleteComment',
      'threads/updatePosition',
      'reactions/get',
      'reactions/add',
      'reactions/remove',
    ]);
  });
});

// The list of a resource's threads comes page by page; loads are abortable.
describe('thread list loads', () => {
  /** A fake back end whose answers the test gives one at a time, in order. */
  function heldAnswers() {
    const waiting: { url: string; answer: (value: FakeAnswer) => void }[] = [];
    api.answer = (request) =>
      new Promise<FakeAnswer>((resolve) => waiting.push({ url: request.url, answer: resolve }));
    return {
      /** Answers the oldest unanswered request, once it has been sent. */
      async next(value: FakeAnswer) {
        await vi.waitFor(() => expect(waiting.length).toBeGreaterThan(0));
        const { url, answer } = waiting.shift()!;
        answer(value);
        return url;
      },
      waiting,
    };
  }
  const page = (threads: Thread[], number: number, totalPages: number): FakeAnswer =>
    ok({
      success: true,
      data: threads,
      pagination: { page: number, limit: 100, total: totalPages * 100, totalPages },
    });

  it('shows the first page at once and appends the following ones, asked for in turn', async () => {
    const held = heldAnswers();
    const store = storeWith();
    const loading = store.dispatch(threadThunks.getThreadsByResource('rA'));
    expect(await held.next(page([thread('t1')], 1, 3))).toBe(
      '/threads/resource/rA?page=1&limit=100',
    );
    await vi.waitFor(() => expect(store.getState().threads.threads).toHaveLength(1));
    expect(store.getState().threads).toMatchObject({ resourceId: 'rA', loading: false });
    // Only one page is asked for at a time.
    await vi.waitFor(() => expect(held.waiting).toHaveLength(1));

    // A note created while the pages arrive stays, once, wherever its page says.
    api.answer = () => ok({ data: thread('t3', { comments: [] }) });
    await store.dispatch(
      threadThunks.createThread({
        resourceId: 'rA',
        positionX: 0,
        positionY: 0,
        initialComment: 'x',
      }),
    );
    api.answer = (request) =>
      new Promise<FakeAnswer>((resolve) =>
        held.waiting.push({ url: request.url, answer: resolve }),
      );
    expect(await held.next(page([thread('t2')], 2, 3))).toBe(
      '/threads/resource/rA?page=2&limit=100',
    );
    expect(await held.next(page([thread('t3'), thread('t4')], 3, 3))).toBe(
      '/threads/resource/rA?page=3&limit=100',
    );
    await loading;
    expect(store.getState().threads.threads.map((t) => t.id)).toEqual(['t1', 't3', 't2', 't4']);
    expect(store.getState().threads).toMatchObject({ loading: false, error: null, listLoad: null });
    expect(api.requests).toHaveLength(4);
  });

  it('stops between pages when aborted, keeping what came and recording no failure', async () => {
    const held = heldAnswers();
    const store = storeWith();
    const loading = store.dispatch(threadThunks.getThreadsByResource('rA'));
    await held.next(page([thread('t1')], 1, 3));
    await vi.waitFor(() => expect(held.waiting).toHaveLength(1));
    loading.abort();
    await loading;
    await held.next(page([thread('t2')], 2, 3));
    await vi.waitFor(() => expect(held.waiting).toHaveLength(0));
    expect(api.requests.map((r) => r.url)).toEqual([
      '/threads/resource/rA?page=1&limit=100',
      '/threads/resource/rA?page=2&limit=100',
    ]);
    expect(store.getState().threads).toMatchObject({
      threads: [thread('t1')],
      loading: false,
      error: null,
    });
  });

  it('leaves the next load running when the one before it is aborted', async () => {
    const held = heldAnswers();
    const store = storeWith({ error: 'old' });
    const first = store.dispatch(threadThunks.getThreadsByResource('rA'));
    const second = store.dispatch(threadThunks.getThreadsByResource('rB'));
    first.abort();
    await first;
    expect(store.getState().threads).toMatchObject({ loading: true, error: null });
    expect(await held.next(ok({ data: [thread('t5', { resource: 'rB' })] }))).toBe(
      '/threads/resource/rB?page=1&limit=100',
    );
    await second;
    expect(store.getState().threads).toMatchObject({
      resourceId: 'rB',
      threads: [thread('t5', { resource: 'rB' })],
      loading: false,
      error: null,
    });
  });
});
