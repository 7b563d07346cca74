import { configureStore } from '@reduxjs/toolkit';
import { describe, expect, it, vi } from 'vitest';
import { apiClient } from '../api/apiClient';
import type { InsightAnalysis, Resource } from '../records';
import { updateResourceLearningCount } from '../spaces/spacesSlice';
import { installFakeApi } from '../../test/fakeApi';
import {
  clearAllAnalyses,
  clearShuffledResources,
  initialResourceState,
  resourceReducer,
  selectCurrentAnalysis,
  selectCurrentResource,
  setCurrentAnalysis,
  setCurrentCausalAnalysis,
  setCurrentQuestionAnalysis,
  setCurrentResource,
  setResources,
  type ResourceState,
} from './resourceSlice';
import { resourceThunks } from './resourceThunks';

const api = installFakeApi();

const resource = (id: string, extra: Partial<Resource> = {}): Resource => ({
  id,
  title: id,
  link: `https://example.com/${id}`,
  resourceType: 'webpage',
  ...extra,
});
const analysis: InsightAnalysis = {
  analysis_id: 'a1',
  hierarchy: { branches: [{ name: 'Old', subbranches: [] }] },
};

function storeWith(patch: Partial<ResourceState> = {}) {
  return configureStore({
    reducer: { resources: resourceReducer },
    preloadedState: { resources: { ...initialResourceState, ...patch } },
  });
}

describe('resource slice reducers', () => {
  it('is the slice "resource"', () => {
    expect(setCurrentResource(null).type).toBe('resource/setCurrentResource');
    expect(clearAllAnalyses().type).toBe('resource/clearAllAnalyses');
  });

  it.each([
    ['setCurrentResource', setCurrentResource(resource('r1')), { currentResource: resource('r1') }],
    ['setCurrentAnalysis', setCurrentAnalysis(analysis), { currentAnalysis: analysis }],
    [
      'setCurrentCausalAnalysis',
      setCurrentCausalAnalysis({ nodes: [] }),
      { currentCausalAnalysis: { nodes: [] } },
    ],
    [
      'setCurrentQuestionAnalysis',
      setCurrentQuestionAnalysis({ bigQuestions: [] }),
      { currentQuestionAnalysis: { bigQuestions: [] } },
    ],
  ])('%s stores its value and clears the error', (_, action, expected) => {
    expect(resourceReducer({ ...initialResourceState, error: 'x' }, action)).toEqual({
      ...initialResourceState,
      ...expected,
      error: null,
    });
  });

  it('keeps the state when the open resource is set again', () => {
    const open = resource('r1');
    const state = { ...initialResourceState, currentResource: open, error: 'kept' };
    expect(resourceReducer(state, setCurrentResource(open))).toBe(state);
  });

  it('clears all three analyses at once', () => {
    const state = resourceReducer(
      {
        ...initialResourceState,
        currentAnalysis: analysis,
        currentCausalAnalysis: {},
        currentQuestionAnalysis: {},
        error: 'x',
      },
      clearAllAnalyses(),
    );
    expect(state).toEqual(initialResourceState);
  });
});

describe('recent resources', () => {
  it('sends no spaceIds without any and keeps a shuffled answer until cleared', async () => {
    const store = storeWith();
    api.answer = () => ({ status: 200, body: [{ id: 'b' }, { id: 'a' }] });
    await store.dispatch(resourceThunks.getRecentResources({ shuffle: true }));
    expect(store.getState().resources).toMatchObject({
      recentResources: [{ id: 'b' }, { id: 'a' }],
      shuffledResources: [{ id: 'b' }, { id: 'a' }],
      isShuffled: true,
    });
    api.answer = () => ({ status: 200, body: [{ id: 'a' }, { id: 'b' }] });
    await store.dispatch(resourceThunks.getRecentResources());
    expect(store.getState().resources).toMatchObject({
      recentResources: [{ id: 'a' }, { id: 'b' }],
      shuffledResources: [{ id: 'b' }, { id: 'a' }],
      isShuffled: true,
    });
    store.dispatch(clearShuffledResources());
    expect(store.getState().resources).toMatchObject({
      shuffledResources: null,
      isShuffled: false,
    });
    expect(api.requests.map((request) => request.params)).toEqual([
      { limit: 10, shuffle: true },
      { limit: 10, shuffle: false },
    ]);
  });

  it('keeps the previous list when a load fails', async () => {
    const store = storeWith({ recentResources: [{ id: 'a' } as never] });
    api.answer = () => ({ status: 502 });
    await store.dispatch(resourceThunks.getRecentResources());
    expect(store.getState().resources).toMatchObject({
      recentResources: [{ id: 'a' }],
      isLoading: false,
      error: 'Request failed with status code 502',
    });
  });
});

describe('map edits', () => {
  const edit = () =>
    resourceThunks.updateUserMap({
      spaceId: 's',
      analysisId: 'a1',
      nodeLocation: { type: 'branch', branchIndex: 0, field: 'name' },
      value: 'New',
      mapType: 'BreakDown',
    });
  const mapData = { branches: [{ name: 'New', subbranches: [] }] };

  it('replaces the open analysis hierarchy with the edited map', async () => {
    api.answer = () => ({
      status: 200,
      body: { message: 'saved', map: { mapData }, isNewVersion: false },
    });
    const store = storeWith({ currentAnalysis: analysis });
    await store.dispatch(edit());
    expect(selectCurrentAnalysis(store.getState())).toEqual({
      analysis_id: 'a1',
      hierarchy: mapData,
    });
  });

  it.each([
    ['no analysis is open', {}, { status: 200, body: { map: { mapData } } }],
    [
      'the answer has no map',
      { currentAnalysis: analysis },
      { status: 200, body: { message: 'nothing' } },
    ],
    ['the edit failed', { currentAnalysis: analysis }, { status: 500 }],
  ])('changes nothing when %s', async (_, patch, answer) => {
    api.answer = () => answer;
    const store = storeWith(patch);
    const before = store.getState().resources;
    await store.dispatch(edit());
    expect(store.getState().resources).toBe(before);
  });
});

describe('learning counts of the open resource', () => {
  it.each<[string, Resource['learningCounts'], Record<string, unknown>, Record<string, number>]>([
    ['"New" without counts', undefined, { learningStatus: 'New' }, { Learned: 0, New: 1 }],
    ['"Learned" without counts', undefined, { learningStatus: 'Learned' }, { Learned: 1, New: 0 }],
    [
      '"Learned" on two new branches',
      { Learned: 0, New: 2 },
      { learningStatus: 'Learned' },
      { Learned: 1, New: 1 },
    ],
    [
      '"New" on zero counts',
      { Learned: 0, New: 0 },
      { learningStatus: 'New' },
      { Learned: 0, New: 1 },
    ],
    [
      'given counts',
      { Learned: 0, New: 2 },
      { learningCounts: { Learned: 2, New: 0 } },
      { Learned: 2, New: 0 },
    ],
  ])('%s', (_, learningCounts, change, expected) => {
    const store = storeWith({ currentResource: resource('r1', { learningCounts }) });
    store.dispatch(
      updateResourceLearningCount({ spaceId: 'any space', resourceId: 'r1', ...change }),
    );
    expect(selectCurrentResource(store.getState())?.learningCounts).toEqual(expected);
  });

  it('applies the rule to the matching entry of its own list, and to nothing else', () => {
    const store = storeWith({ currentResource: resource('r9') });
    store.dispatch(setResources([resource('r1'), resource('r2')]));
    const other = store.getState().resources.resources[1];
    store.dispatch(
      updateResourceLearningCount({ spaceId: 's', resourceId: 'r1', learningStatus: 'Learned' }),
    );
    const state = store.getState().resources;
    expect(state.resources[0]?.learningCounts).toEqual({ Learned: 1, New: 0 });
    expect(state.resources[1]).toBe(other);
    expect(state.currentResource?.learningCounts).toBeUndefined();
  });
});

describe('fixed failure text', () => {
  it('keeps "Failed to fetch recent resources" for a failure that carries no message', async () => {
    vi.spyOn(apiClient, 'get').mockRejectedValue({});
    const store = storeWith();
    await store.dispatch(resourceThunks.getRecentResources());
    expect(store.getState().resources.error).toBe('Failed to fetch recent resources');
  });
});
