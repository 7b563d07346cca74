import { describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../app/store';
import { installFakeApi, type FakeAnswer } from '../../test/fakeApi';
import { apiClient } from './apiClient';
import { createSharedReads, readKey } from './sharedReads';
import { spaceThunks } from '../spaces/spaceThunks';
import { userThunks } from '../users/userSlice';

const api = installFakeApi();
const profile = { id: 'u-1', email: 'ada@example.com', name: 'Ada', createdAt: '' };
const spaces = [{ id: 's-1', title: 'One', resources: [] }];

type Store = ReturnType<typeof createAppStore>;
const searchable = (store: Store, userId = 'u-1') =>
  store.dispatch(spaceThunks.getAllSearchableSpaces({ userId, viewMode: 'search' }));
const profileOf = (store: Store, email = profile.email) =>
  store.dispatch(userThunks.getUserProfile(email));

/** Answers every request once the test lets go, so that the calls overlap. */
function heldBackEnd(answer: (url: string) => FakeAnswer) {
  let release = () => {};
  const held = new Promise<void>((resolve) => {
    release = resolve;
  });
  api.answer = async (request) => {
    await held;
    return answer(request.url);
  };
  return () => release();
}

const answerOf = (url: string): FakeAnswer =>
  url.startsWith('/users/email/')
    ? { status: 200, body: profile }
    : url.startsWith('/spaces/user/')
      ? { status: 200, body: { success: true, data: spaces } }
      : { status: 200, body: {} };

describe('a list asked for by two callers at once', () => {
  it.each([
    ['the searchable spaces, twice', [searchable, searchable], 1],
    ['the profile, twice', [profileOf, profileOf], 1],
    ['the spaces and the profile, twice each', [searchable, profileOf, searchable, profileOf], 2],
    ['the spaces of two users', [searchable, (s: Store) => searchable(s, 'u-2')], 2],
    ['the profiles of two addresses', [profileOf, (s: Store) => profileOf(s, 'b@example.com')], 2],
  ])('%s: one request per address, every caller answered', async (_, calls, requests) => {
    const release = heldBackEnd(answerOf);
    const store = createAppStore();
    const results = calls.map((call) => call(store));
    release();
    const settled = await Promise.all(results);
    expect(api.requests).toHaveLength(requests);
    expect(settled.every((action) => action.meta.requestStatus === 'fulfilled')).toBe(true);
    expect(store.getState().user.currentUser ?? profile).toEqual(profile);
  });

  it('shares a failure with the callers who waited, and the next caller asks again', async () => {
    const release = heldBackEnd(() => ({ status: 503 }));
    const store = createAppStore();
    const both = [profileOf(store), profileOf(store)];
    release();
    const failed = await Promise.all(both);
    expect(failed.map((action) => action.meta.requestStatus)).toEqual(['rejected', 'rejected']);
    expect(api.requests).toHaveLength(1);
    api.answer = (request) => answerOf(request.url);
    await profileOf(store);
    expect(api.requests).toHaveLength(2);
    expect(store.getState().user.currentUser).toEqual(profile);
  });

  it('takes an answer just in for a caller close behind, and asks again after a write', async () => {
    api.answer = (request) => answerOf(request.url);
    const store = createAppStore();
    await searchable(store);
    await searchable(store);
    await profileOf(store);
    await profileOf(store);
    expect(api.requests).toHaveLength(2);
    await apiClient.delete('/spaces/s-1');
    await searchable(store);
    expect(api.requests.map((request) => request.method)).toEqual(['GET', 'GET', 'DELETE', 'GET']);
  });

  it.each([
    ['sent', 'while the write is under way'],
    ['answered', 'after the write ended'],
  ])('gives a caller after a write %s a request of its own (%s)', async (moment) => {
    const release = heldBackEnd(answerOf);
    const store = createAppStore();
    const before = searchable(store);
    const write = apiClient.post('/spaces', { title: 'Two' });
    if (moment === 'answered') {
      release();
      await write;
    } else {
      await vi.waitFor(() => expect(api.requests.map((r) => r.method)).toContain('POST'));
    }
    const after = searchable(store);
    release();
    await Promise.all([before, after, write]);
    expect(api.requests.map((request) => request.method)).toEqual(['GET', 'POST', 'GET']);
  });
});

describe('shared reads', () => {
  /** Reads whose answers the test gives, on a clock the test moves. */
  function readsOnClock() {
    let clock = 0;
    const reads = createSharedReads(1000, () => clock);
    const answers: ((value: string) => void)[] = [];
    const start = () => new Promise<string>((resolve) => answers.push(resolve));
    return { reads, answers, start, tick: (ms: number) => (clock += ms) };
  }

  it('keeps an answer for its time, then reads afresh', async () => {
    const { reads, answers, start, tick } = readsOnClock();
    const first = reads.read('k', start);
    answers[0]!('one');
    expect(await first).toBe('one');
    tick(999);
    expect(await reads.read('k', start)).toBe('one');
    tick(1);
    const later = reads.read('k', start);
    answers[1]!('two');
    expect(await later).toBe('two');
    expect(answers).toHaveLength(2);
  });

  it('keeps a read begun after forget apart from the one before it, and no answer of the one before', async () => {
    const { reads, answers, start } = readsOnClock();
    const first = reads.read('k', start);
    reads.forget();
    const second = reads.read('k', start);
    // The first read settling must neither end the sharing of the second nor be kept.
    answers[0]!('old');
    await first;
    const third = reads.read('k', start);
    answers[1]!('new');
    expect(await Promise.all([first, second, third])).toEqual(['old', 'new', 'new']);
    expect(await reads.read('k', start)).toBe('new');
    expect(answers).toHaveLength(2);
  });

  it('keeps no failure', async () => {
    const { reads } = readsOnClock();
    let starts = 0;
    const failing = () => {
      starts += 1;
      return Promise.reject(new Error('down'));
    };
    await expect(reads.read('k', failing)).rejects.toThrow('down');
    await expect(reads.read('k', failing)).rejects.toThrow('down');
    expect(starts).toBe(2);
  });

  it.each([
    ['/spaces/user/u-1', {}, '/spaces/user/u-1'],
    [
      '/spaces/user/u-1',
      { viewMode: 'search', page: 1 },
      '/spaces/user/u-1?page=1&viewMode=search',
    ],
    [
      '/spaces/user/u-1',
      { page: 1, viewMode: 'search' },
      '/spaces/user/u-1?page=1&viewMode=search',
    ],
    ['/a', { 'x&y': 'a=b' }, '/a?x%26y=a%3Db'],
  ])('keys %s with %j as %s', (address, query, key) => {
    expect(readKey(address, query)).toBe(key);
  });
});
