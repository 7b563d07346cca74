import { describe, expect, it } from 'vitest';
import { installFakeApi } from '../../test/fakeApi';
import { gapQueueApi } from './gapQueue';
import { userMemoryApi } from './userMemory';

const api = installFakeApi();

describe('the user-memory and gap-queue calls', () => {
  it.each<[string, () => Promise<unknown>, string, string, unknown]>([
    [
      'getUserMemories',
      () => userMemoryApi.getUserMemories('goal'),
      'GET',
      '/user-memory?memoryType=goal',
      undefined,
    ],
    [
      'createGoal',
      () => userMemoryApi.createGoal('Jazz'),
      'POST',
      '/user-memory/goal',
      { goalText: 'Jazz' },
    ],
    [
      'activateGoal',
      () => userMemoryApi.activateGoal('g/1'),
      'PATCH',
      '/user-memory/g%2F1/activate',
      undefined,
    ],
    [
      'deleteUserMemory',
      () => userMemoryApi.deleteUserMemory('g1'),
      'DELETE',
      '/user-memory/g1',
      undefined,
    ],
    [
      'pinFocusSpaces',
      () => userMemoryApi.pinFocusSpaces('g1', ['s']),
      'POST',
      '/user-memory/g1/focus-spaces/pin',
      { spaceIds: ['s'] },
    ],
    [
      'removeFocusSpaces',
      () => userMemoryApi.removeFocusSpaces('g1', ['s']),
      'POST',
      '/user-memory/g1/focus-spaces/remove',
      { spaceIds: ['s'] },
    ],
    [
      'getGapQueue',
      () => gapQueueApi.getGapQueue('g1'),
      'GET',
      '/gap-to-queue?goalId=g1',
      undefined,
    ],
  ])('%s sends its request', async (_, call, method, url, body) => {
    api.answer = () => ({ status: 200, body: { data: { id: 'g1' } } });
    await call();
    expect(api.requests.map((r) => [r.method, r.url, r.body])).toEqual([[method, url, body]]);
  });

  it.each([
    ['no data', {}],
    ['data that is no list', { data: { id: 'x' } }],
  ])('reads the memories of an answer with %s as none', async (_, body) => {
    api.answer = () => ({ status: 200, body });
    expect(await userMemoryApi.getUserMemories('goal')).toEqual([]);
  });

  it('answers no queue for a body without one, and passes a failure on', async () => {
    api.answer = () => ({ status: 200, body: {} });
    expect(await gapQueueApi.getGapQueue('g1')).toBeUndefined();
    api.answer = () => ({ status: 403, body: { error: 'Not yours' } });
    await expect(gapQueueApi.getGapQueue('g1')).rejects.toMatchObject({
      response: { status: 403 },
    });
  });
});
