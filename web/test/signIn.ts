import { afterEach } from 'vitest';
import { SignInClient, type SignInUser } from '../data/signIn/signInClient';
import type { FakeAnswer } from './fakeApi';
import { fakeFetch } from './fakeFetch';

/** The sign-in project every test signs into. */
export const testProjectId = 'P1';

export const testUser: SignInUser = { userId: 'u1', email: 'ada@example.com', name: 'Ada' };

/** An unsigned JWT whose `exp` lies `secondsFromNow` ahead of `Date.now()`. */
export function makeJwt(secondsFromNow: number, claims: Record<string, unknown> = {}): string {
  const encode = (value: unknown) =>
    btoa(JSON.stringify(value)).replace(/=+$/, '').replace(/\+/g, '-').replace(/\//g, '_');
  const exp = Math.floor(Date.now() / 1000) + secondsFromNow;
  return `${encode({ alg: 'HS256', typ: 'JWT' })}.${encode({ sub: 'u1', exp, ...claims })}.signature`;
}

/** The sign-in service's answer to a sign-in or a refresh: fresh tokens for `user`. */
export function sessionAnswer(user: SignInUser = testUser): FakeAnswer {
  return { status: 200, body: { sessionJwt: makeJwt(600), refreshJwt: makeJwt(86400), user } };
}

/**
 * Leaves a signed-in session in local storage as an earlier visit would:
 * a session token good for `sessionSeconds` (none when null), a refresh
 * token good for a day, and the user.
 */
export function storeSession({
  sessionSeconds = 600,
  user = testUser as unknown,
}: { sessionSeconds?: number | null; user?: unknown } = {}) {
  const prefix = `qv.signin.${testProjectId}`;
  if (sessionSeconds !== null) localStorage.setItem(`${prefix}.session`, makeJwt(sessionSeconds));
  localStorage.setItem(`${prefix}.refresh`, makeJwt(86400));
  localStorage.setItem(`${prefix}.user`, JSON.stringify(user));
}

const clients: SignInClient[] = [];

afterEach(() => {
  for (const client of clients.splice(0)) client.dispose();
});

/**
 * A sign-in client of the test project whose service is `answer` (by method
 * and path, as `fakeFetch`); it is disposed after the test. Without an
 * answer every call fails with 500.
 */
export function fakeSignInClient(
  answer: Parameters<typeof fakeFetch>[0] = () => ({ status: 500, body: {} }),
) {
  const service = fakeFetch(answer);
  const client = new SignInClient({
    projectId: testProjectId,
    baseUrl: 'http://signin.test',
    fetch: service.fetch,
  });
  clients.push(client);
  return { client, calls: service.calls };
}
