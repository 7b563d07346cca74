import { configureStore, type UnknownAction } from '@reduxjs/toolkit';
import toast from 'react-hot-toast';
import { describe, expect, it, vi } from 'vitest';
import { apiClient } from '../api/apiClient';
import type { Resource, Space } from '../records';
import { resourceThunks } from '../resources/resourceThunks';
import { installFakeApi, type FakeAnswer } from '../../test/fakeApi';
import {
  clearCurrentSpace,
  clearSharedSpaces,
  clearSpaces,
  emptyResourceSummaries,
  initialSpacesState,
  selectCurrentSpace,
  selectResourceSummaries,
  selectSpaces,
  setActiveFilter,
  setActiveFocusId,
  setCurrentSpace,
  setPage,
  setSearchQuery,
  spacesReducer,
  updateResourceLearningCount,
  type SpacesState,
} from './spacesSlice';
import { spaceThunks } from './spaceThunks';

const api = installFakeApi();

const resource = (id: string, extra: Partial<Resource> = {}): Resource => ({
  id,
  title: `Resource ${id}`,
  link: `https://example.com/${id}`,
  resourceType: 'webpage',
  ...extra,
});
const space = (id: string, extra: Partial<Space> = {}): Space => ({
  id,
  title: `Space ${id}`,
  ...extra,
});

function storeWith(patch: Partial<SpacesState> = {}) {
  return configureStore({
    reducer: { spaces: spacesReducer },
    preloadedState: { spaces: { ...initialSpacesState, ...patch } },
  });
}

function answerWith(answer: FakeAnswer) {
  api.answer = () => answer;
}

describe('spaces slice reducers', () => {
  const open = space('s1', { resources: [resource('r1')] });

  it.each<[string, Partial<SpacesState>, UnknownAction, Partial<SpacesState>]>([
    [
      'setCurrentSpace opens a space and clears the error',
      { error: 'x' },
      setCurrentSpace(open),
      { currentSpace: open, error: null },
    ],
    [
      'clearCurrentSpace closes the space',
      { currentSpace: open, error: 'x' },
      clearCurrentSpace(),
      { currentSpace: null, error: null },
    ],
    [
      'setPage sets the page',
      {},
      setPage(3),
      { pagination: { ...initialSpacesState.pagination, page: 3 } },
    ],
    ['setSearchQuery keeps the search text', {}, setSearchQuery('rust'), { searchQuery: 'rust' }],
    [
      '"spaces/setActiveFocusId" sets the focus',
      {},
      { type: 'spaces/setActiveFocusId', payload: '__recent__' },
      { activeFocusId: '__recent__' },
    ],
    [
      '"spaces/setActiveFilter" sets the filter',
      {},
      { type: 'spaces/setActiveFilter', payload: 'mine' },
      { activeFilter: 'mine' },
    ],
    [
      '"spaces/clearSpaces" empties the own list and closes the space',
      { spaces: [open], sharedSpaces: [open], currentSpace: open, error: 'x' },
      { type: 'spaces/clearSpaces' },
      { spaces: [], sharedSpaces: [open], currentSpace: null, error: null },
    ],
    [
      '"spaces/clearSharedSpaces" empties the shared list only',
      { spaces: [open], sharedSpaces: [open], error: 'x' },
      { type: 'spaces/clearSharedSpaces' },
      { spaces: [open], sharedSpaces: [], error: null },
    ],
  ])('%s', (_, before, action, after) => {
    const state = spacesReducer({ ...initialSpacesState, ...before }, action);
    expect(state).toEqual({ ...initialSpacesState, ...before, ...after });
  });

  it('names its actions by the type strings other screens dispatch', () => {
    expect(
      [setActiveFocusId(null), setActiveFilter(null), clearSpaces(), clearSharedSpaces()].map(
        (a) => a.type,
      ),
    ).toEqual([
      'spaces/setActiveFocusId',
      'spaces/setActiveFilter',
      'spaces/clearSpaces',
      'spaces/clearSharedSpaces',
    ]);
  });

  it('answers the resources table with one constant empty answer until it loads', () => {
    const store = storeWith();
    const first = selectResourceSummaries(store.getState());
    expect(first).toEqual({
      data: [],
      pagination: { page: 1, limit: 50, total: 0, totalPages: 0 },
    });
    store.dispatch(setSearchQuery('other change'));
    expect(selectResourceSummaries(store.getState())).toBe(first);
    expect(first).toBe(emptyResourceSummaries);
  });
});

describe('learning counts in the open space', () => {
  const withCounts = (counts: Resource['learningCounts']) =>
    storeWith({
      currentSpace: space('s1', {
        resources: [resource('r1', { learningCounts: counts }), resource('r2')],
      }),
    });

  it.each<[string, Resource['learningCounts'], Record<string, unknown>, Record<string, number>]>([
    [
      '"Learned" on zero counts',
      { Learned: 0, New: 0 },
      { learningStatus: 'Learned' },
      { Learned: 1, New: 0 },
    ],
    [
      '"Learned" on two new branches',
      { Learned: 0, New: 2 },
      { learningStatus: 'Learned' },
      { Learned: 1, New: 1 },
    ],
    [
      '"New" on one learned branch',
      { Learned: 1, New: 0 },
      { learningStatus: 'New' },
      { Learned: 0, New: 1 },
    ],
    [
      'a status on a resource without counts',
      undefined,
      { learningStatus: 'Learned' },
      { Learned: 0, New: 0 },
    ],
    [
      'given counts',
      { Learned: 1, New: 1 },
      { learningCounts: { Learned: 4, New: 2 } },
      { Learned: 4, New: 2 },
    ],
  ])('%s', (_, counts, change, expected) => {
    const store = withCounts(counts);
    const before = selectCurrentSpace(store.getState());
    store.dispatch(updateResourceLearningCount({ spaceId: 's1', resourceId: 'r1', ...change }));
    const after = selectCurrentSpace(store.getState());
    expect(after?.resources?.[0]?.learningCounts).toEqual(expected);
    expect(after?.resources?.[1]).toBe(before?.resources?.[1]);
    expect(after?.resources?.[0]).not.toBe(before?.resources?.[0]);
  });

  it.each<[string, unknown]>([
    ['another space', { spaceId: 's2', resourceId: 'r1', learningStatus: 'Learned' }],
    ['no payload', undefined],
  ])('changes nothing for %s', (_, payload) => {
    const store = withCounts({ Learned: 0, New: 1 });
    const before = store.getState();
    store.dispatch({ type: 'spaces/updateResourceLearningCount', payload });
    expect(store.getState()).toBe(before);
  });
});

describe('spaces slice and the space thunks', () => {
  const s1 = space('s1', { resources: [resource('r1'), resource('r2')] });
  const s2 = space('s2');

  it.each<[string, FakeAnswer, Partial<SpacesState>]>([
    [
      'a bare array',
      { status: 200, body: [s1, s2] },
      { spaces: [s1, s2], pagination: { page: 1, limit: 100, total: 0, totalPages: 1 } },
    ],
    [
      'an envelope with paging',
      {
        status: 200,
        body: { data: [s2], pagination: { page: 1, limit: 100, total: 7, totalPages: 3 } },
      },
      { spaces: [s2], pagination: { page: 1, limit: 100, total: 7, totalPages: 3 } },
    ],
    [
      'an envelope without data',
      { status: 200, body: {} },
      { spaces: [], pagination: { page: 1, limit: 100, total: 0, totalPages: 1 } },
    ],
  ])('loads the own spaces answered as %s', async (_, answer, expected) => {
    answerWith(answer);
    const store = storeWith({ pagination: { page: 1, limit: 100, total: 9, totalPages: 9 } });
    await store.dispatch(spaceThunks.getUserSpaces({ userId: 'u1' }));
    expect(store.getState().spaces).toMatchObject({ ...expected, isLoading: false, error: null });
  });

  it('puts the searchable spaces into both lists', async () => {
    answerWith({ status: 200, body: { data: [s1] } });
    const store = storeWith({ spaces: [s2] });
    await store.dispatch(spaceThunks.getAllSearchableSpaces({ userId: 'u1' }));
    expect(store.getState().spaces).toMatchObject({ spaces: [s1], searchableSpaces: [s1] });
  });

  it('sets the loading flag while a request runs and clears the old error', async () => {
    let release: (answer: FakeAnswer) => void = () => undefined;
    const released = new Promise<FakeAnswer>((resolve) => (release = resolve));
    api.answer = () => released;
    const store = storeWith({ error: 'old' });
    const running = store.dispatch(spaceThunks.getSpaceById({ spaceId: 's1' }));
    expect(store.getState().spaces).toMatchObject({ isLoading: true, error: null });
    release({ status: 200, body: s1 });
    await running;
    expect(store.getState().spaces).toMatchObject({ isLoading: false, currentSpace: s1 });
  });

  it.each<[string, (store: ReturnType<typeof storeWith>) => Promise<unknown>, string]>([
    [
      'getUserSpaces',
      (store) => store.dispatch(spaceThunks.getUserSpaces({ userId: 'u' })),
      'Request failed with status code 500',
    ],
    [
      'getSpaceById',
      (store) => store.dispatch(spaceThunks.getSpaceById({ spaceId: 's' })),
      'Request failed with status code 500',
    ],
    [
      'updateSpace',
      (store) => store.dispatch(spaceThunks.updateSpace({ spaceId: 's', data: {} })),
      'Request failed with status code 500',
    ],
    [
      'cloneSpace',
      (store) => store.dispatch(spaceThunks.cloneSpace({ spaceId: 's', userId: 'u' })),
      'Failed to clone space',
    ],
  ])(
    'keeps the failure text of %s and leaves the lists and the open space alone',
    async (_, run, text) => {
      answerWith({ status: 500 });
      const store = storeWith({ spaces: [s1], currentSpace: s1 });
      await run(store);
      expect(store.getState().spaces).toMatchObject({
        spaces: [s1],
        currentSpace: s1,
        isLoading: false,
        error: text,
      });
    },
  );

  it('replaces an answered space wherever it is listed and open', async () => {
    const renamed = { ...s1, title: 'Renamed', addedCount: 1 };
    answerWith({ status: 200, body: renamed });
    const store = storeWith({
      spaces: [s2, s1],
      searchableSpaces: [s1],
      sharedSpaces: [s1],
      currentSpace: s1,
    });
    await store.dispatch(
      spaceThunks.addLinks({ spaceId: 's1', data: { resources: [], addMode: 'individual' } }),
    );
    expect(store.getState().spaces).toMatchObject({
      spaces: [s2, renamed],
      searchableSpaces: [renamed],
      sharedSpaces: [s1],
      currentSpace: renamed,
    });
  });

  it('changes only the loading state for an added-to space that is nowhere in the store', async () => {
    answerWith({ status: 200, body: space('s9') });
    const store = storeWith({ spaces: [s1], currentSpace: s2 });
    await store.dispatch(
      spaceThunks.addLinks({ spaceId: 's9', data: { resources: [], addMode: 'individual' } }),
    );
    expect(store.getState().spaces).toEqual({
      ...initialSpacesState,
      spaces: [s1],
      currentSpace: s2,
    });
  });

  it.each([
    ['the open space', s1, null],
    ['another space', s2, s2],
  ])('deletes %s from the lists', async (_, open, afterOpen) => {
    const store = storeWith({
      spaces: [s1, s2],
      searchableSpaces: [s1],
      sharedSpaces: [s1],
      currentSpace: open,
    });
    await store.dispatch(spaceThunks.deleteSpace({ spaceId: 's1' }));
    expect(store.getState().spaces).toMatchObject({
      spaces: [s2],
      searchableSpaces: [],
      sharedSpaces: [s1],
      currentSpace: afterOpen,
    });
  });

  it('appends a created space and opens it; puts a clone first', async () => {
    const store = storeWith({ spaces: [s1] });
    answerWith({ status: 200, body: s2 });
    await store.dispatch(
      spaceThunks.createSpace({
        userId: 'u',
        data: { title: 'x', description: '', resources: [] },
      }),
    );
    expect(store.getState().spaces).toMatchObject({
      spaces: [s1, s2],
      searchableSpaces: [s2],
      currentSpace: s2,
    });
    const clone = space('s3');
    answerWith({ status: 200, body: clone });
    await store.dispatch(spaceThunks.cloneSpace({ spaceId: 's2', userId: 'u' }));
    expect(selectSpaces(store.getState())).toEqual([clone, s1, s2]);
  });

  it('keeps the shared spaces and their paging', async () => {
    answerWith({ status: 200, body: { data: [s2], pagination: { total: 1, totalPages: 1 } } });
    const store = storeWith();
    await store.dispatch(spaceThunks.getSharedSpaces({ userId: 'u' }));
    expect(store.getState().spaces).toMatchObject({
      sharedSpaces: [s2],
      pagination: { total: 1, totalPages: 1 },
    });
  });

  it('keeps the resources table answer whole', async () => {
    const body = {
      data: [{ id: 'r1' }],
      pagination: { page: 1, limit: 50, total: 1, totalPages: 1 },
    };
    answerWith({ status: 200, body });
    const store = storeWith();
    await store.dispatch(spaceThunks.getUserResourceSummaries({ userId: 'u' }));
    expect(selectResourceSummaries(store.getState())).toEqual(body);
  });

  it.each([
    ['with a title', { title: 'From the page', date: '2024' }, 'From the page'],
    ['without a title', { date: '2024' }, 'Resource r2'],
  ])('takes the extracted metadata of an analysed resource %s', async (_, metadata, title) => {
    answerWith({
      status: 200,
      body: { resources: { resourceId: 'r2', resourceMetadata: metadata } },
    });
    const store = storeWith({ currentSpace: s1 });
    await store.dispatch(spaceThunks.analyzeSpace({ spaceId: 's1', resourceId: 'r2' }));
    const resources = selectCurrentSpace(store.getState())?.resources;
    expect(resources?.[1]).toMatchObject({ metadata, title });
    expect(resources?.[0]).toBe(s1.resources?.[0]);
  });

  it('stores a generated learning path in the open space', async () => {
    answerWith({ status: 200, body: { learning_journeys: [] } });
    const store = storeWith({ currentSpace: s1 });
    await store.dispatch(spaceThunks.generateLearningPath({ spaceId: 's1' }));
    expect(selectCurrentSpace(store.getState())?.learningPath).toEqual({ learning_journeys: [] });
  });

  it('removes a deleted resource from the open space and ends the loading either way', async () => {
    const store = storeWith({ currentSpace: s1 });
    await store.dispatch(resourceThunks.deleteResource('r1'));
    expect(store.getState().spaces).toMatchObject({ isLoading: false });
    expect(selectCurrentSpace(store.getState())?.resources?.map((r) => r.id)).toEqual(['r2']);
    answerWith({ status: 500 });
    await store.dispatch(resourceThunks.deleteResource('r2'));
    expect(store.getState().spaces).toMatchObject({ isLoading: false });
    expect(selectCurrentSpace(store.getState())?.resources?.map((r) => r.id)).toEqual(['r2']);
  });

  it('replaces an updated resource in the open space', async () => {
    const renamed = resource('r2', { title: 'Renamed' });
    answerWith({ status: 200, body: renamed });
    const store = storeWith({ currentSpace: s1, isLoading: true });
    await store.dispatch(
      resourceThunks.updateResource({ resourceId: 'r2', updates: { title: 'Renamed' } }),
    );
    expect(store.getState().spaces.isLoading).toBe(false);
    expect(selectCurrentSpace(store.getState())?.resources?.[1]).toEqual(renamed);
  });
});

describe('sharing answers', () => {
  const setting = { isPublic: true, sharedUsers: [], sharedTeams: [] };
  const share = () =>
    spaceThunks.shareSpace({
      spaceId: 's1',
      sharingSetting: { isPublic: true, sharedUsers: [], sharedTeams: [] },
    });
  const remove = () => spaceThunks.removeSharedUser({ spaceId: 's1', email: 'a@b.c' });
  type Store = ReturnType<typeof storeWith>;
  const sharing = (store: Store) => store.dispatch(share());
  const removing = (store: Store) => store.dispatch(remove());

  it.each([
    ['sharing', sharing, 'Invitation sent successfully'],
    ['removing a user', removing, 'User removed successfully'],
  ])('after %s takes the new setting into the open space and says so', async (_, run, text) => {
    const success = vi.spyOn(toast, 'success');
    answerWith({ status: 200, body: { success: true, data: { sharingSetting: setting } } });
    const store = storeWith({ currentSpace: space('s1'), isLoading: true });
    await run(store);
    expect(selectCurrentSpace(store.getState())?.sharingSetting).toEqual(setting);
    expect(store.getState().spaces.isLoading).toBe(false);
    expect(success).toHaveBeenCalledWith(text);
  });

  it('says nothing and changes nothing when no space is open or the answer has no setting', async () => {
    const success = vi.spyOn(toast, 'success');
    answerWith({ status: 200, body: { data: { sharingSetting: setting } } });
    const store = storeWith();
    await store.dispatch(share());
    answerWith({ status: 200, body: { data: {} } });
    const withSpace = storeWith({ currentSpace: space('s1'), isLoading: true });
    await withSpace.dispatch(share());
    expect(success).not.toHaveBeenCalled();
    expect(withSpace.getState().spaces.isLoading).toBe(true);
  });

  it.each([
    ['sharing', sharing, 'Request failed with status code 403'],
    ['removing a user', removing, 'Request failed with status code 403'],
  ])('reports a failed %s with the failure text', async (_, run, text) => {
    const failure = vi.spyOn(toast, 'error');
    answerWith({ status: 403 });
    const store = storeWith({ isLoading: true });
    await run(store);
    expect(failure).toHaveBeenCalledWith(text);
    expect(store.getState().spaces.isLoading).toBe(false);
  });

  it('falls back to "Failed to send invitation" for a failure without a message', async () => {
    const failure = vi.spyOn(toast, 'error');
    const post = vi.spyOn(apiClient, 'post').mockRejectedValue({});
    await storeWith().dispatch(share());
    expect(post).toHaveBeenCalled();
    expect(failure).toHaveBeenCalledWith('Failed to send invitation');
  });
});

describe('fixed failure texts', () => {
  type Method = 'get' | 'put' | 'delete';
  it.each<[string, Method, (store: ReturnType<typeof storeWith>) => Promise<unknown>]>([
    [
      'Failed to fetch user spaces',
      'get',
      (s) => s.dispatch(spaceThunks.getUserSpaces({ userId: 'u' })),
    ],
    [
      'Failed to fetch searchable spaces',
      'get',
      (s) => s.dispatch(spaceThunks.getAllSearchableSpaces({ userId: 'u' })),
    ],
    [
      'Failed to add links to space',
      'put',
      (s) =>
        s.dispatch(
          spaceThunks.addLinks({ spaceId: 's', data: { resources: [], addMode: 'individual' } }),
        ),
    ],
    [
      'Failed to update space',
      'put',
      (s) => s.dispatch(spaceThunks.updateSpace({ spaceId: 's', data: {} })),
    ],
    [
      'Failed to delete space',
      'delete',
      (s) => s.dispatch(spaceThunks.deleteSpace({ spaceId: 's' })),
    ],
    ['Failed to fetch space', 'get', (s) => s.dispatch(spaceThunks.getSpaceById({ spaceId: 's' }))],
    [
      'Failed to fetch resource summaries',
      'get',
      (s) => s.dispatch(spaceThunks.getUserResourceSummaries({ userId: 'u' })),
    ],
    [
      'Failed to fetch shared spaces',
      'get',
      (s) => s.dispatch(spaceThunks.getSharedSpaces({ userId: 'u' })),
    ],
  ])('keeps "%s" for a failure that carries no message', async (text, method, run) => {
    vi.spyOn(apiClient, method).mockRejectedValue({});
    const store = storeWith();
    await run(store);
    expect(store.getState().spaces).toMatchObject({ isLoading: false, error: text });
  });
});
