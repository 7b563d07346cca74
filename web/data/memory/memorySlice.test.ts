import { configureStore } from '@reduxjs/toolkit';
import { describe, expect, it } from 'vitest';
import type { MemorySection } from '../records';
import { installFakeApi, type FakeAnswer } from '../../test/fakeApi';
import {
  clearMemory,
  initialMemoryState,
  memoryReducer,
  mergeLoadedMemory,
  selectPostsBySection,
  updateLearningStatus,
  updateSignalUsefulness,
} from './memorySlice';
import { memoryThunks } from './memoryThunks';

const api = installFakeApi();

const post = { id: 'p1', type: 'lesson', title: 'T', content: 'C', branchId: 'branch_2' };
const section = (extra: Partial<MemorySection> = {}): MemorySection => ({
  posts: [],
  learningStatus: 'New',
  memoryId: 'm',
  ...extra,
});

function memoryStore() {
  return configureStore({ reducer: { memory: memoryReducer } });
}

describe('mergeLoadedMemory', () => {
  it.each<
    [
      string,
      Record<string, MemorySection>,
      Record<string, true>,
      Record<string, MemorySection>,
      Record<string, MemorySection>,
    ]
  >([
    [
      'takes the loaded sections of keys the user did not change',
      { branch_0: section({ learningStatus: 'Learned' }) },
      {},
      { branch_0: section() },
      { branch_0: section() },
    ],
    [
      'keeps a changed status over the loaded one, with the loaded posts',
      { branch_2: { learningStatus: 'Learned' } },
      { branch_2: true },
      { branch_2: section({ posts: [post] }) },
      { branch_2: section({ posts: [post], learningStatus: 'Learned' }) },
    ],
    [
      'takes the loaded usefulness when the changed section never set one',
      { branch_1: { learningStatus: 'Learned' } },
      { branch_1: true },
      { branch_1: section({ signalUsefulness: 'Useful' }) },
      { branch_1: section({ signalUsefulness: 'Useful', learningStatus: 'Learned' }) },
    ],
    [
      'keeps a changed usefulness',
      { branch_1: { signalUsefulness: 'Very Useful', learningStatus: 'Learned' } },
      { branch_1: true },
      { branch_1: section({ signalUsefulness: 'Useful' }) },
      { branch_1: section({ signalUsefulness: 'Very Useful', learningStatus: 'Learned' }) },
    ],
    [
      'drops sections the answer lacks, dirty or not',
      { branch_0: section(), branch_3: { learningStatus: 'Learned' } },
      { branch_3: true },
      { branch_0: section() },
      { branch_0: section() },
    ],
  ])('%s', (_, local, dirty, loaded, expected) => {
    expect(mergeLoadedMemory(local, dirty, loaded)).toEqual(expected);
  });

  it('keeps the order of the answer', () => {
    const merged = mergeLoadedMemory(
      {},
      {},
      { branch_2: section(), branch_0: section(), branch_1: section() },
    );
    expect(Object.keys(merged)).toEqual(['branch_2', 'branch_0', 'branch_1']);
  });
});

describe('memory slice', () => {
  it('keeps a branch marked learned while its memory was loading', async () => {
    let answer: (value: FakeAnswer) => void = () => undefined;
    const answered = new Promise<FakeAnswer>((resolve) => (answer = resolve));
    api.answer = () => answered;
    const store = memoryStore();
    const loading = store.dispatch(
      memoryThunks.getPostsBySpaceIdResourceId({ spaceId: 's', resourceId: 'r' }),
    );
    expect(store.getState().memory.loading).toBe(true);
    store.dispatch(updateLearningStatus({ sectionKey: 'branch_2', learningStatus: 'Learned' }));
    answer({ status: 200, body: { data: { branch_2: section({ posts: [post] }) } } });
    await loading;
    expect(selectPostsBySection(store.getState()).branch_2).toEqual(
      section({ posts: [post], learningStatus: 'Learned' }),
    );
    expect(store.getState().memory).toMatchObject({
      loading: false,
      loaded: true,
      dirtyKeys: { branch_2: true },
    });
  });

  it('keeps the dirty marks across later loads until cleared', async () => {
    const store = memoryStore();
    store.dispatch(
      updateSignalUsefulness({
        sectionKey: 'branch_0',
        signalUsefulness: 'Useful',
        learningStatus: 'Learned',
      }),
    );
    api.answer = () => ({ status: 200, body: { data: { branch_0: section() } } });
    await store.dispatch(
      memoryThunks.getPostsBySpaceIdResourceId({ spaceId: 's', resourceId: 'r' }),
    );
    await store.dispatch(
      memoryThunks.getPostsBySpaceIdResourceId({ spaceId: 's', resourceId: 'r' }),
    );
    expect(selectPostsBySection(store.getState()).branch_0).toMatchObject({
      learningStatus: 'Learned',
      signalUsefulness: 'Useful',
    });
    store.dispatch(clearMemory());
    await store.dispatch(
      memoryThunks.getPostsBySpaceIdResourceId({ spaceId: 's', resourceId: 'r' }),
    );
    expect(selectPostsBySection(store.getState()).branch_0).toEqual(section());
  });

  it.each([
    ['an answer without data', { status: 200, body: { success: true } }, true],
    ['a failed load', { status: 500 }, false],
  ])('leaves the sections as they were after %s', async (_, answer, loaded) => {
    const store = memoryStore();
    store.dispatch(updateLearningStatus({ sectionKey: 'branch_0', learningStatus: 'Learned' }));
    const before = selectPostsBySection(store.getState());
    api.answer = () => answer;
    await store.dispatch(
      memoryThunks.getPostsBySpaceIdResourceId({ spaceId: 's', resourceId: 'r' }),
    );
    expect(selectPostsBySection(store.getState())).toBe(before);
    expect(store.getState().memory).toMatchObject({ loading: false, loaded });
  });

  it('creates a section that holds only the status for a key never loaded', () => {
    const state = memoryReducer(
      initialMemoryState,
      updateLearningStatus({ sectionKey: 'branch_5', learningStatus: 'Learned' }),
    );
    expect(state.postsBySection).toEqual({ branch_5: { learningStatus: 'Learned' } });
  });

  it('leaves the loading flag alone when cleared', () => {
    const state = memoryReducer(
      { ...initialMemoryState, loading: true, loaded: true },
      clearMemory(),
    );
    expect(state).toEqual({ postsBySection: {}, dirtyKeys: {}, loading: true, loaded: false });
  });

  it('changes no section when a save answers or fails', async () => {
    const store = memoryStore();
    store.dispatch(updateLearningStatus({ sectionKey: 'branch_0', learningStatus: 'Learned' }));
    const before = store.getState();
    api.answer = () => ({ status: 500 });
    await store.dispatch(
      memoryThunks.updateLearningMemory({ memoryId: 'm', learningStatus: 'Learned' }),
    );
    expect(store.getState()).toBe(before);
  });
});
