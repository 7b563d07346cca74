import { describe, expect, it } from 'vitest';
import { setActiveFilter, setActiveFocusId } from '../data/spaces/spacesSlice';
import { createAppStore } from './store';

describe('appStore', () => {
  it('starts from the eleven initial states, in order', () => {
    const state = createAppStore().getState();
    expect(Object.keys(state)).toEqual([
      'user',
      'spaces',
      'resources',
      'snapshots',
      'billing',
      'exercise',
      'threads',
      'organization',
      'userMetrics',
      'autoAnalyze',
      'memory',
    ]);
    expect(state.user).toEqual({ currentUser: null, isLoading: false, error: null });
    expect(state.exercise).toEqual({ loading: false, exercises: {}, error: null });
    expect(state.billing.subscription).toBeNull();
    expect(state.spaces.pagination).toEqual({ page: 1, limit: 100, total: 0, totalPages: 1 });
    expect(state.autoAnalyze).toEqual({ statusMap: {} });
  });

  it.each([
    ['spaces/setActiveFocusId', 'goal-7', setActiveFocusId('goal-7')],
    ['spaces/setActiveFilter', 'shared', setActiveFilter('shared')],
  ])(
    'handles %s dispatched by its type string like its action creator',
    (type, payload, created) => {
      const byType = createAppStore();
      const byCreator = createAppStore();
      byType.dispatch({ type, payload });
      byCreator.dispatch(created);
      expect(byType.getState()).toEqual(byCreator.getState());
      expect(byType.getState()).not.toEqual(createAppStore().getState());
    },
  );

  it.each(['spaces/clearSpaces', 'spaces/clearSharedSpaces'])(
    'handles %s without a payload',
    (type) => {
      const store = createAppStore();
      store.dispatch({ type });
      expect(store.getState().spaces.spaces).toEqual([]);
    },
  );

  it('leaves the state untouched for an action that no slice handles', () => {
    const store = createAppStore();
    const before = store.getState();
    store.dispatch({ type: 'spaces/noSuchReducer', payload: 1 });
    expect(store.getState()).toBe(before);
  });
});
