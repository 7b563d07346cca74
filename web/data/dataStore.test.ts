import { configureStore } from '@reduxjs/toolkit';
import { describe, expect, it, vi } from 'vitest';
import {
  autoAnalyzeReducer,
  selectAutoAnalyzeStatus,
  startAutoAnalysis,
} from './analysis/autoAnalyzeSlice';
import { snapshotsReducer } from './files/snapshotsSlice';
import { clearMemory, memoryReducer, updateLearningStatus } from './memory/memorySlice';
import { memoryThunks } from './memory/memoryThunks';
import type { Resource, Space } from './records';
import {
  clearAllAnalyses,
  resourceReducer,
  selectCurrentResource,
  setCurrentResource,
} from './resources/resourceSlice';
import {
  selectCurrentSpace,
  setCurrentSpace,
  spacesReducer,
  updateResourceLearningCount,
} from './spaces/spacesSlice';
import { spaceThunks } from './spaces/spaceThunks';
import { installFakeApi } from '../test/fakeApi';

vi.mock('react-hot-toast', () => ({
  default: Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn() }),
}));

const api = installFakeApi();

function dataStore() {
  return configureStore({
    reducer: {
      spaces: spacesReducer,
      resources: resourceReducer,
      snapshots: snapshotsReducer,
      memory: memoryReducer,
      autoAnalyze: autoAnalyzeReducer,
    },
  });
}

const resource: Resource = {
  id: 'r1',
  title: 'R',
  link: 'https://example.com',
  resourceType: 'webpage',
};
const space: Space = { id: 's1', title: 'S', resources: [resource] };

describe('the data slices under their store keys', () => {
  it('marks a branch learned in the memory, the open space and the open resource at once', async () => {
    const store = dataStore();
    store.dispatch(setCurrentSpace(space));
    store.dispatch(clearAllAnalyses());
    store.dispatch(clearMemory());
    store.dispatch(setCurrentResource(resource));

    store.dispatch(updateLearningStatus({ sectionKey: 'branch_0', learningStatus: 'Learned' }));
    store.dispatch(
      updateResourceLearningCount({ spaceId: 's1', resourceId: 'r1', learningStatus: 'Learned' }),
    );
    await store.dispatch(
      memoryThunks.updateLearningMemory({ memoryId: 'm0', learningStatus: 'Learned' }),
    );

    const state = store.getState();
    expect(state.memory.postsBySection.branch_0?.learningStatus).toBe('Learned');
    expect(selectCurrentSpace(state)?.resources?.[0]?.learningCounts).toEqual({
      Learned: 0,
      New: 0,
    });
    expect(selectCurrentResource(state)?.learningCounts).toEqual({ Learned: 1, New: 0 });
    expect(api.requests.map((r) => [r.method, r.url, r.body])).toEqual([
      ['PATCH', '/memory/m0', { learningStatus: 'Learned' }],
    ]);
  });

  it('follows the links that adding to a space accepted and marks those the limit skipped', async () => {
    api.answer = () => ({
      status: 200,
      body: {
        ...space,
        addedCount: 2,
        autoAnalyzeIds: ['r2'],
        autoAnalyzeSkippedResourceIds: ['r3'],
      },
    });
    const store = dataStore();
    const added = await store
      .dispatch(
        spaceThunks.addLinks({ spaceId: 's1', data: { resources: [], addMode: 'individual' } }),
      )
      .unwrap();
    store.dispatch(startAutoAnalysis(added, { subscribe: () => new Promise(() => undefined) }));
    expect(selectAutoAnalyzeStatus(store.getState(), 'r2')).toEqual({
      status: 'pending',
      progress: 0,
    });
    expect(selectAutoAnalyzeStatus(store.getState(), 'r3')).toEqual({
      status: 'quota_skipped',
      progress: 0,
    });
  });
});
