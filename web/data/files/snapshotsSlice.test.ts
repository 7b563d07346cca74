import { configureStore } from '@reduxjs/toolkit';
import { describe, expect, it } from 'vitest';
import { installFakeApi } from '../../test/fakeApi';
import { fileThunks } from './fileThunks';
import {
  addPendingSnapshot,
  clearPreviewUrl,
  initialSnapshotsState,
  makePendingSnapshot,
  removePendingSnapshot,
  selectPendingSnapshots,
  selectPreviewUrl,
  selectSnapshots,
  snapshotsReducer,
} from './snapshotsSlice';

const api = installFakeApi();

function snapshotsStore() {
  return configureStore({ reducer: { snapshots: snapshotsReducer } });
}

describe('snapshots slice', () => {
  it('makes a pending mark named by the moment it was made', () => {
    const at = new Date('2025-03-04T05:06:07.089Z');
    expect(makePendingSnapshot('r1', 75, at)).toEqual({
      id: `pending-${at.getTime()}`,
      resourceId: 'r1',
      timestamp: 75,
      fileName: `Marked at ${at.toLocaleTimeString()}`,
      status: 'pending',
      createdAt: '2025-03-04T05:06:07.089Z',
    });
  });

  it('appends marks in order, duplicates included, and removes every mark of an id', () => {
    const a = makePendingSnapshot('r1', 1, new Date(1000));
    const b = makePendingSnapshot('r2', 2, new Date(2000));
    const store = snapshotsStore();
    [a, b, a].forEach((mark) => store.dispatch(addPendingSnapshot(mark)));
    expect(selectPendingSnapshots(store.getState())).toEqual([a, b, a]);
    store.dispatch(removePendingSnapshot(a.id));
    expect(selectPendingSnapshots(store.getState())).toEqual([b]);
  });

  it('leaves the list unchanged when the removed mark is not in it', () => {
    const state = {
      ...initialSnapshotsState,
      pendingSnapshots: [makePendingSnapshot('r', 0, new Date(5))],
    };
    expect(snapshotsReducer(state, removePendingSnapshot('pending-1'))).toBe(state);
  });

  it('keeps the listed files and the last preview address', async () => {
    const store = snapshotsStore();
    api.answer = () => ({ status: 200, body: { data: [{ id: 'f1', fileName: 'a.jpg' }] } });
    await store.dispatch(fileThunks.getFilesByResourceId({ userResourceId: 'r1' }));
    expect(selectSnapshots(store.getState())).toEqual([{ id: 'f1', fileName: 'a.jpg' }]);
    api.answer = (request) => ({
      status: 200,
      body: { data: { url: `https://files.example/${request.url.split('/').pop()}` } },
    });
    await store.dispatch(fileThunks.getPreviewFileUrl({ fileId: 'f1' }));
    await store.dispatch(fileThunks.getPreviewFileUrl({ fileId: 'f2' }));
    expect(selectPreviewUrl(store.getState())).toBe('https://files.example/f2');
    store.dispatch(clearPreviewUrl());
    expect(selectPreviewUrl(store.getState())).toBe('');
  });

  it('leaves the slice unchanged when a list or preview request fails', async () => {
    const store = snapshotsStore();
    const before = store.getState();
    api.answer = () => ({ status: 403 });
    await store.dispatch(fileThunks.getFilesByResourceId({ userResourceId: 'r1' }));
    await store.dispatch(fileThunks.getPreviewFileUrl({ fileId: 'f1' }));
    await store.dispatch(
      fileThunks.uploadFile({ files: [], fileType: 'screenshot', entityId: '', entityName: '' }),
    );
    expect(store.getState()).toBe(before);
  });
});
