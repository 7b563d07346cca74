import { act, render, screen, waitFor } from '@testing-library/react';
import { Provider } from 'react-redux';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { apiClient } from '../api/apiClient';
import { setChatUser } from '../support/chatWidget';
import { SignInClient } from '../signIn/signInClient';
import { SignInProvider } from '../signIn/SignInProvider';
import { fakeAdapter, makeJwt, type FakeAnswer } from '../test/fakes';
import { createAppStore } from '../store';
import { ProtectedRoute } from './ProtectedRoute';

vi.mock('../support/chatWidget', () => ({ setChatUser: vi.fn() }));

const user = { userId: 'u1', email: 'ada@example.com', name: 'Ada' };
const profile = {
  id: 'p1',
  email: 'ada@example.com',
  name: 'Ada',
  createdAt: '2025-01-01T00:00:00Z',
};

type Answer = FakeAnswer | 'no-answer' | Promise<FakeAnswer>;
let signInAnswers: Record<string, () => Answer>;
let profileAnswer: FakeAnswer;
let profileRequests: ReturnType<typeof fakeAdapter>['requests'];
let client: SignInClient;
const originalAdapter = apiClient.defaults.adapter;

function storeSession({ sessionSeconds }: { sessionSeconds: number | null }) {
  if (sessionSeconds !== null)
    localStorage.setItem('qv.signin.P1.session', makeJwt(sessionSeconds));
  localStorage.setItem('qv.signin.P1.refresh', makeJwt(86400));
  localStorage.setItem('qv.signin.P1.user', JSON.stringify(user));
}

function renderGuarded() {
  client = new SignInClient({
    projectId: 'P1',
    baseUrl: 'http://signin.test',
    fetch: async (input) => {
      const answer = await signInAnswers[new URL(String(input)).pathname]?.();
      if (answer === 'no-answer') throw new TypeError('Failed to fetch');
      return new Response(JSON.stringify(answer?.body ?? {}), { status: answer?.status ?? 500 });
    },
  });
  const store = createAppStore();
  const router = createMemoryRouter(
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
    ],
    { initialEntries: ['/'] },
  );
  const view = render(
    <Provider store={store}>
      <SignInProvider projectId="P1" client={client}>
        <RouterProvider router={router} />
      </SignInProvider>
    </Provider>,
  );
  return { store, router, view };
}

const refreshed = () => ({
  status: 200,
  body: { sessionJwt: makeJwt(600), refreshJwt: makeJwt(86400), user },
});

beforeEach(() => {
  localStorage.clear();
  signInAnswers = {
    '/auth/refresh': refreshed,
    '/auth/me': () => ({ status: 200, body: { user } }),
  };
  profileAnswer = { status: 200, body: profile };
  const fake = fakeAdapter(() => profileAnswer);
  profileRequests = fake.requests;
  apiClient.defaults.adapter = fake.adapter;
});

afterEach(() => {
  client.dispose();
  apiClient.defaults.adapter = originalAdapter;
});

describe('ProtectedRoute', () => {
  it('sends a visitor without a refresh token to the login screen, replacing the entry', async () => {
    const { router } = renderGuarded();
    expect(await screen.findByText('login screen')).toBeInTheDocument();
    expect(router.state.historyAction).toBe('REPLACE');
  });

  it('shows nothing while the session is restored, then the screen, without passing through login', async () => {
    storeSession({ sessionSeconds: -10 });
    let release: (answer: FakeAnswer) => void = () => undefined;
    signInAnswers['/auth/refresh'] = () => new Promise((resolve) => (release = resolve));
    const { router, view } = renderGuarded();

    expect(view.container.innerHTML).toBe('<div></div>');
    await act(async () => release(refreshed()));

    expect(await screen.findByText('home screen')).toBeInTheDocument();
    expect(router.state.location.pathname).toBe('/');
    expect(router.state.historyAction).toBe('POP');
  });

  it('loads the profile by the session user e-mail and hands it to the support widget', async () => {
    storeSession({ sessionSeconds: 600 });
    const { store } = renderGuarded();
    await screen.findByText('home screen');
    await waitFor(() => expect(store.getState().user.currentUser).toEqual(profile));
    expect(profileRequests[0]?.url).toBe('/users/email/ada%40example.com');
    expect(setChatUser).toHaveBeenCalledWith(profile);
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
