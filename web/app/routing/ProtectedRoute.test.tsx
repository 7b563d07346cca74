import { act, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeApi, type FakeAnswer } from '../../test/fakeApi';
import { renderWithProviders } from '../../test/renderWithProviders';
import { fakeSignInClient, sessionAnswer, storeSession, testUser as user } from '../../test/signIn';
import type { SignInClient } from '../../data/signIn/signInClient';
import { setChatUser } from '../../shared/support/chatWidget';
import { rememberReturnPath } from '../../shared/signIn/returnPath';
import { ProtectedRoute } from './ProtectedRoute';

vi.mock('../../shared/support/chatWidget', () => ({
  setChatUser: vi.fn(),
  logChatActivity: vi.fn(),
}));
// The REST client asks the guard's own sign-in client for its token.
vi.mock('../../data/signIn/signInSession', () => ({
  getSessionToken: () => client.liveSessionToken(),
}));

const profile = {
  id: 'p1',
  email: 'ada@example.com',
  name: 'Ada',
  createdAt: '2025-01-01T00:00:00Z',
};

type Answer = FakeAnswer | 'no-answer' | Promise<FakeAnswer>;
let signInAnswers: Record<string, () => Answer>;
let profileAnswer: FakeAnswer;
let client: SignInClient;
const api = installFakeApi();

function renderGuarded() {
  ({ client } = fakeSignInClient(async (_, path) => {
    const answer = await signInAnswers[path]?.();
    if (answer === 'no-answer') throw new TypeError('Failed to fetch');
    return answer ?? { status: 500, body: {} };
  }));
  return renderWithProviders(
    [
      { path: '/login', element: <p>login screen</p> },
      {
        path: '/',
        element: (
          <ProtectedRoute>
            <p>home screen</p>
          </ProtectedRoute>
        ),
      },
      { path: '/spaces/:spaceId/accept-invitation/:identifier', element: <p>invitation</p> },
    ],
    { path: '/', signIn: client },
  );
}

const refreshed = () => sessionAnswer(user);

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  signInAnswers = {
    '/auth/refresh': refreshed,
    '/auth/me': () => ({ status: 200, body: { user } }),
  };
  profileAnswer = { status: 200, body: profile };
  api.answer = () => profileAnswer;
});

describe('ProtectedRoute', () => {
  it('sends a visitor without a refresh token to the login screen, replacing the entry', async () => {
    const { router } = renderGuarded();
    expect(await screen.findByText('login screen')).toBeInTheDocument();
    expect(router.state.historyAction).toBe('REPLACE');
  });

  it('shows nothing while the session is restored, then the screen, without passing through login', async () => {
    storeSession({ sessionSeconds: -10 });
    let release: ((answer: FakeAnswer) => void) | undefined;
    signInAnswers['/auth/refresh'] = () => new Promise((resolve) => (release = resolve));
    const { router, container } = renderGuarded();

    expect(container.innerHTML).toBe('<div></div>');
    // While the refresh is asked and unanswered: still nothing, and no call.
    await waitFor(() => expect(release).toBeDefined());
    expect(container.innerHTML).toBe('<div></div>');
    expect(api.requests).toHaveLength(0);
    const answer = refreshed();
    await act(async () => release!(answer));

    expect(await screen.findByText('home screen')).toBeInTheDocument();
    expect(router.state.location.pathname).toBe('/');
    expect(router.state.historyAction).toBe('POP');
    await waitFor(() => expect(api.requests).toHaveLength(1));
    expect(api.requests[0]?.headers.get('Authorization')).toBe(
      `Bearer ${(answer.body as { sessionJwt: string }).sessionJwt}`,
    );
  });

  it('shows the screen at once after a sign-in in this page, asking only for the profile', async () => {
    signInAnswers['/auth/sign-up-or-in'] = refreshed;
    const { client: signedIn, calls } = fakeSignInClient(async (_, path) => {
      const answer = await signInAnswers[path]?.();
      return answer === 'no-answer' || answer === undefined ? { status: 500, body: {} } : answer;
    });
    client = signedIn;
    await signedIn.signUpOrIn({ email: user.email, name: user.name, password: 'long enough' });
    calls.length = 0;
    renderWithProviders(
      <ProtectedRoute>
        <p>home screen</p>
      </ProtectedRoute>,
      { path: '/', signIn: signedIn },
    );
    expect(screen.getByText('home screen')).toBeInTheDocument();
    await waitFor(() => expect(api.requests).toHaveLength(1));
    expect(api.requests[0]?.url).toBe('/users/email/ada%40example.com');
    expect(calls).toEqual([]);
  });

  it('loads the profile by the session user e-mail and hands it to the support widget', async () => {
    storeSession({ sessionSeconds: 600 });
    const { store } = renderGuarded();
    await screen.findByText('home screen');
    await waitFor(() => expect(store.getState().user.currentUser).toEqual(profile));
    expect(api.requests[0]?.url).toBe('/users/email/ada%40example.com');
    expect(setChatUser).toHaveBeenCalledWith(profile);
  });

  it('goes on to the place kept for after the sign-in once the session is restored', async () => {
    storeSession({ sessionSeconds: -10 });
    rememberReturnPath('/spaces/S1/accept-invitation/u-42');
    const { router } = renderGuarded();
    expect(await screen.findByText('invitation')).toBeInTheDocument();
    expect(router.state.location.pathname).toBe('/spaces/S1/accept-invitation/u-42');
    expect(sessionStorage.length).toBe(0);
  });

  it('sends the visitor to login when the service no longer accepts the refresh token', async () => {
    storeSession({ sessionSeconds: 600 });
    signInAnswers['/auth/refresh'] = () => ({ status: 401, body: { error: 'revoked' } });
    renderGuarded();
    expect(await screen.findByText('login screen')).toBeInTheDocument();
  });

  it.each([
    ['a live session token', 600, 'home screen'],
    ['an expired session token', -10, 'login screen'],
  ])(
    'decides by the session held when the refresh gets no answer (%s)',
    async (_, seconds, shown) => {
      storeSession({ sessionSeconds: seconds });
      signInAnswers['/auth/refresh'] = () => 'no-answer';
      renderGuarded();
      expect(await screen.findByText(shown)).toBeInTheDocument();
    },
  );

  it('shows the screen without a profile when the profile cannot be loaded', async () => {
    storeSession({ sessionSeconds: 600 });
    profileAnswer = { status: 404, body: { error: 'Not found' } };
    const { store } = renderGuarded();
    expect(await screen.findByText('home screen')).toBeInTheDocument();
    await waitFor(() =>
      expect(store.getState().user.error).toBe('Request failed with status code 404'),
    );
    expect(store.getState().user.currentUser).toBeNull();
  });

  it('leaves for login when the session ends while a screen is shown', async () => {
    storeSession({ sessionSeconds: 600 });
    signInAnswers['/auth/logout'] = () => ({ status: 200, body: { ok: true } });
    renderGuarded();
    await screen.findByText('home screen');
    await act(() => client.logout());
    expect(await screen.findByText('login screen')).toBeInTheDocument();
  });
});
