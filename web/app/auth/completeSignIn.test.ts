import toast from 'react-hot-toast';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../store';
import { installFakeApi, networkDown, type FakeAnswer } from '../../test/fakeApi';
import { identifyChatUser, logChatActivity } from '../../shared/support/chatWidget';
import { completeSignIn } from './completeSignIn';
import { rememberReturnPath } from '../../shared/signIn/returnPath';

vi.mock('react-hot-toast', () => ({ default: { success: vi.fn(), error: vi.fn() } }));
vi.mock('../../shared/support/chatWidget', () => ({
  identifyChatUser: vi.fn(),
  logChatActivity: vi.fn(),
}));

let answer: FakeAnswer | typeof networkDown;
const api = installFakeApi();

beforeEach(() => {
  api.answer = () => answer;
  sessionStorage.clear();
});

const user = { email: 'ada@example.com', name: 'Ada' };
const profile = {
  id: 'u-1',
  email: 'ada@example.com',
  name: 'Ada',
  createdAt: '2025-01-01T00:00:00Z',
};

async function signIn(detail: Parameters<typeof completeSignIn>[0]) {
  const store = createAppStore();
  const navigate = vi.fn();
  await completeSignIn(detail, store.dispatch, navigate);
  return { store, navigate };
}

describe('completing a sign-in', () => {
  it.each([
    ['no e-mail', { user: { name: 'Ada' } }],
    ['an empty name', { user: { email: 'ada@example.com', name: '' } }],
    ['no user at all', {}],
  ])('with %s shows the missing-information error and sends nothing', async (_, detail) => {
    const { navigate } = await signIn(detail);
    expect(toast.error).toHaveBeenCalledWith('Authentication failed: Missing user information');
    expect(api.requests).toHaveLength(0);
    expect(navigate).not.toHaveBeenCalled();
  });

  it.each([true, false])(
    'with firstSeen %s goes to the place kept before the sign-in, once',
    async (firstSeen) => {
      answer = { status: 200, body: profile };
      rememberReturnPath('/spaces/S1/accept-invitation/ada@example.com');
      const first = await signIn({ user, firstSeen });
      expect(first.navigate).toHaveBeenCalledWith('/spaces/S1/accept-invitation/ada@example.com');
      const second = await signIn({ user, firstSeen });
      expect(second.navigate).toHaveBeenCalledWith(firstSeen ? '/onboarding' : '/');
    },
  );

  it('never follows a kept place that is not a path of the client', async () => {
    answer = { status: 200, body: profile };
    sessionStorage.setItem('qv.returnPath', '//evil.example/login');
    const { navigate } = await signIn({ user });
    expect(navigate).toHaveBeenCalledWith('/');
  });

  it.each([
    [true, '/onboarding', ['signup', 'login']],
    [false, '/', ['login']],
  ])('with firstSeen %s lands on %s after logging %j', async (firstSeen, path, activities) => {
    answer = { status: 200, body: profile };
    const { store, navigate } = await signIn({ user, firstSeen });
    expect(api.requests[0]?.body).toEqual({ email: 'ada@example.com', name: 'Ada' });
    expect(identifyChatUser).toHaveBeenCalledWith({
      id: 'u-1',
      firstName: 'Ada',
      email: 'ada@example.com',
    });
    expect(vi.mocked(logChatActivity).mock.calls.map(([name]) => name)).toEqual(activities);
    expect(navigate).toHaveBeenCalledWith(path);
    expect(toast.success).toHaveBeenCalledWith('Login successful!');
    expect(store.getState().user.currentUser).toEqual(profile);
  });

  it('still lands and welcomes when the profile has no id, but identifies nobody', async () => {
    answer = { status: 200, body: { email: 'ada@example.com', name: 'Ada' } };
    const { navigate } = await signIn({ user, firstSeen: false });
    expect(identifyChatUser).not.toHaveBeenCalled();
    expect(logChatActivity).not.toHaveBeenCalled();
    expect(navigate).toHaveBeenCalledWith('/');
    expect(toast.success).toHaveBeenCalledWith('Login successful!');
  });

  it.each([
    [
      'an error answer',
      { status: 500, body: { error: 'boom' } },
      'Request failed with status code 500',
    ],
    ['no answer', networkDown, 'Network Error'],
  ])(
    'stays on the login screen when the profile cannot be ensured (%s)',
    async (_, given, error) => {
      answer = given;
      const { store, navigate } = await signIn({ user, firstSeen: true });
      expect(toast.error).toHaveBeenCalledWith('Failed to fetch user profile. Please try again.');
      expect(navigate).not.toHaveBeenCalled();
      expect(toast.success).not.toHaveBeenCalled();
      expect(store.getState().user.error).toBe(error);
    },
  );
});
