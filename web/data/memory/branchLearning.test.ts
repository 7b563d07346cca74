import { describe, expect, it } from 'vitest';
import { configureStore } from '@reduxjs/toolkit';
import type { LearningStatus, Resource, Space } from '../records';
import { resourceReducer, setCurrentResource } from '../resources/resourceSlice';
import { setCurrentSpace, spacesReducer } from '../spaces/spacesSlice';
import { memoryReducer } from './memorySlice';
import { installFakeApi } from '../../test/fakeApi';
import { rateBranch, setBranchStatus } from './branchLearning';

const api = installFakeApi();

function storeWithResource() {
  const store = configureStore({
    reducer: { memory: memoryReducer, resources: resourceReducer, spaces: spacesReducer },
  });
  const resource = {
    id: 'r',
    title: 'R',
    link: 'x',
    learningCounts: { Learned: 1, New: 2 },
  } as Resource;
  store.dispatch(setCurrentSpace({ id: 's', title: 'S', resources: [resource] } as Space));
  store.dispatch(setCurrentResource(resource));
  return store;
}

const counts = (store: ReturnType<typeof storeWithResource>) => ({
  resource: store.getState().resources.currentResource?.learningCounts,
  space: store.getState().spaces.currentSpace?.resources?.[0]?.learningCounts,
});

describe('the learning changes of a branch', () => {
  it.each<[string, string, LearningStatus, { Learned: number; New: number }]>([
    ['rating a new branch counts it learned', 's', 'New', { Learned: 2, New: 1 }],
    ['rating a learned branch changes no count', 's', 'Learned', { Learned: 1, New: 2 }],
    ['without the space id touches no count', '', 'New', { Learned: 1, New: 2 }],
  ])('%s and saves the rating as learned', async (_, spaceId, status, expected) => {
    const store = storeWithResource();
    const branch = { spaceId, resourceId: 'r', branchIndex: 3, memoryId: 'm3' };
    const saved = rateBranch(store.dispatch, branch, 'Useful', status);
    // The page shows the change before the back end has answered.
    expect(store.getState().memory.postsBySection.branch_3).toEqual({
      signalUsefulness: 'Useful',
      learningStatus: 'Learned',
    });
    expect(store.getState().memory.dirtyKeys).toEqual({ branch_3: true });
    expect(counts(store)).toEqual({ resource: expected, space: expected });
    await saved;
    expect(api.requests.map((r) => [r.method, r.url, r.body])).toEqual([
      ['PATCH', '/memory/m3', { signalUsefulness: 'Useful', learningStatus: 'Learned' }],
    ]);
  });

  it('keeps a new status and its counts when the save fails', async () => {
    api.answer = () => ({ status: 500 });
    const store = storeWithResource();
    await setBranchStatus(
      store.dispatch,
      { spaceId: 's', resourceId: 'r', branchIndex: 0, memoryId: 'm0' },
      'New',
    );
    expect(store.getState().memory.postsBySection.branch_0).toEqual({ learningStatus: 'New' });
    expect(counts(store).resource).toEqual({ Learned: 0, New: 3 });
    expect(api.requests.map((r) => r.body)).toEqual([{ learningStatus: 'New' }]);
  });
});
