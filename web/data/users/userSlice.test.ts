import { beforeEach, describe, expect, it } from 'vitest';
import { createAppStore } from '../../app/store';
import { installFakeApi, type FakeAnswer } from '../../test/fakeApi';
import { apiReads } from '../api/sharedReads';
import { selectCurrentUser, userThunks } from './userSlice';

const profile = {
  id: 'u-1',
  email: 'ada+notes@example.com',
  name: 'Ada',
  createdAt: '2025-01-02T03:04:05Z',
};
let answers: FakeAnswer[] = [];
const api = installFakeApi();

beforeEach(() => {
  api.answer = () => answers.shift() ?? { status: 500 };
});

describe('user slice', () => {
  it('loads the profile by the e-mail percent-encoded as one path segment', async () => {
    answers = [{ status: 200, body: profile }];
    const store = createAppStore();
    await store.dispatch(userThunks.getUserProfile('ada+notes/x?y#z@example.com'));
    expect(api.requests[0]?.url).toBe('/users/email/ada%2Bnotes%2Fx%3Fy%23z%40example.com');
    expect(selectCurrentUser(store.getState())).toEqual(profile);
  });

  it('keeps the loaded profile when a later load fails and records the failure', async () => {
    answers = [
      { status: 200, body: profile },
      { status: 404, body: { error: 'Not found' } },
    ];
    const store = createAppStore();
    await store.dispatch(userThunks.getUserProfile(profile.email));
    // A later load, past the moment in which the first answer is shared.
    apiReads.forget();
    await store.dispatch(userThunks.getUserProfile(profile.email));
    expect(store.getState().user).toEqual({
      currentUser: profile,
      isLoading: false,
      error: 'Request failed with status code 404',
    });
  });

  it('keeps the later of two answers', async () => {
    answers = [
      { status: 200, body: { ...profile, name: 'First' } },
      { status: 200, body: { ...profile, name: 'Second' } },
    ];
    const store = createAppStore();
    await store.dispatch(userThunks.ensureUserProfile({ email: profile.email, name: 'Ada' }));
    await store.dispatch(userThunks.getUserProfile(profile.email));
    expect(selectCurrentUser(store.getState())?.name).toBe('Second');
    expect(api.requests.map((request) => [request.method, request.url])).toEqual([
      ['POST', '/users'],
      ['GET', `/users/email/${encodeURIComponent(profile.email)}`],
    ]);
  });

  it('marks the slice busy while a thunk runs and clears the last error', () => {
    const store = createAppStore();
    store.dispatch({
      type: 'users/ensureUserProfile/rejected',
      error: { message: 'Network Error' },
    });
    expect(store.getState().user.error).toBe('Network Error');
    store.dispatch({ type: 'users/getUserProfile/pending' });
    expect(store.getState().user).toMatchObject({ isLoading: true, error: null });
  });
});
