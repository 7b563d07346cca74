import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeSignInClient as makeClient, makeJwt } from '../../test/signIn';

const user = { userId: 'u1', email: 'ada@example.com', name: 'Ada', createdTime: 1 };

let issued = 0;
function session(lifetimeSeconds = 600) {
  issued += 1;
  return {
    sessionJwt: makeJwt(lifetimeSeconds, { jti: `s${issued}` }),
    refreshJwt: makeJwt(86400, { jti: `r${issued}` }),
    user,
  };
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  vi.useRealTimers();
});

describe('SignInClient', () => {
  it('keeps a new session under keys of its own and reports it to subscribers', async () => {
    const answer = { ...session(), firstSeen: true };
    const { client, calls } = makeClient(() => ({ status: 200, body: answer }));
    const listener = vi.fn();
    client.subscribe(listener);

    const result = await client.signUpOrIn({
      email: 'ada@example.com',
      name: 'Ada',
      password: 'longenough',
    });

    expect(calls[0]).toMatchObject({ method: 'POST', path: '/auth/sign-up-or-in' });
    expect(result).toMatchObject({ firstSeen: true, user });
    expect(client.getSessionToken()).toBe(answer.sessionJwt);
    expect(client.getSnapshot().isAuthenticated).toBe(true);
    expect(listener).toHaveBeenCalled();
    expect(localStorage.getItem('token')).toBeNull();
    expect(Object.keys(localStorage).sort()).toEqual([
      'qv.signin.P1.refresh',
      'qv.signin.P1.session',
      'qv.signin.P1.user',
    ]);
  });

  it('restores a stored session when the page loads again', async () => {
    const { client } = makeClient(() => ({ status: 200, body: session() }));
    await client.signUpOrIn({ email: 'a@b.co', name: 'A', password: '12345678' });
    const { client: reloaded } = makeClient(() => ({ status: 500 }));
    expect(reloaded.getSnapshot()).toMatchObject({ isAuthenticated: true, user });
  });

  it('tells a session the service gave this page apart from one read back from storage', async () => {
    const { client } = makeClient(() => ({ status: 200, body: session() }));
    expect(client.holdsConfirmedSession()).toBe(false);
    await client.signUpOrIn({ email: 'a@b.co', name: 'A', password: '12345678' });
    expect(client.holdsConfirmedSession()).toBe(true);

    const { client: reloaded } = makeClient(() => ({ status: 200, body: session() }));
    expect(reloaded.getSnapshot().isAuthenticated).toBe(true);
    expect(reloaded.holdsConfirmedSession()).toBe(false);
    await reloaded.refresh();
    expect(reloaded.holdsConfirmedSession()).toBe(true);

    window.dispatchEvent(new StorageEvent('storage', { key: 'qv.signin.P1.session' }));
    expect(reloaded.holdsConfirmedSession()).toBe(false);
    await client.logout();
    expect(client.holdsConfirmedSession()).toBe(false);
  });

  it('holds no confirmed session once its token has expired', async () => {
    const { client } = makeClient(() => ({ status: 200, body: session(-5) }));
    await client.signUpOrIn({ email: 'a@b.co', name: 'A', password: '12345678' });
    expect(client.holdsConfirmedSession()).toBe(false);
  });

  it('passes the service refusal on as the error text', async () => {
    const { client } = makeClient(() => ({
      status: 401,
      body: { error: 'Incorrect email or password' },
    }));
    await expect(
      client.signUpOrIn({ email: 'a@b.co', name: 'A', password: '12345678' }),
    ).rejects.toMatchObject({
      message: 'Incorrect email or password',
      status: 401,
    });
    expect(client.getSnapshot().isAuthenticated).toBe(false);
  });

  it('refreshes the session before the session token expires', async () => {
    vi.useFakeTimers({ now: Date.now() });
    const first = session(120);
    const second = session(600);
    const { client, calls } = makeClient((_, path) =>
      path === '/auth/sign-up-or-in' ? { status: 200, body: first } : { status: 200, body: second },
    );
    await client.signUpOrIn({ email: 'a@b.co', name: 'A', password: '12345678' });

    await vi.advanceTimersByTimeAsync(59_000);
    expect(calls.map((call) => call.path)).toEqual(['/auth/sign-up-or-in']);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(calls[1]).toMatchObject({
      path: '/auth/refresh',
      body: { refreshJwt: first.refreshJwt },
    });
    expect(client.getSessionToken()).toBe(second.sessionJwt);
  });

  it.each([30, 20, 2, -5])(
    'refreshes a session of %i s at half its lifetime left, at most once a second',
    async (lifetime) => {
      vi.useFakeTimers({ now: Date.now() });
      const { client, calls } = makeClient(() => ({ status: 200, body: session(lifetime) }));
      await client.signUpOrIn({ email: 'a@b.co', name: 'A', password: '12345678' });
      const refreshes = () => calls.filter((call) => call.path === '/auth/refresh').length;
      const first = Math.max(1_000, (lifetime * 1000) / 2);

      await vi.advanceTimersByTimeAsync(first - 500);
      expect(refreshes()).toBe(0);
      await vi.advanceTimersByTimeAsync(1_000);
      expect(refreshes()).toBe(1);
      await vi.advanceTimersByTimeAsync(10_000);
      expect(refreshes()).toBeLessThanOrEqual(1 + Math.ceil(10_000 / first));
    },
  );

  it('ends the session when the service refuses the refresh token', async () => {
    const { client } = makeClient((_, path) =>
      path === '/auth/sign-up-or-in'
        ? { status: 200, body: session() }
        : { status: 401, body: { error: 'expired' } },
    );
    await client.signUpOrIn({ email: 'a@b.co', name: 'A', password: '12345678' });
    await expect(client.refresh()).resolves.toBe(false);
    expect(client.getSnapshot()).toMatchObject({
      isAuthenticated: false,
      refreshToken: null,
      user: null,
    });
  });

  it('shares one refresh between callers that ask at the same time', async () => {
    const { client, calls } = makeClient((_, path) => ({
      status: 200,
      body: path === '/auth/refresh' ? session() : session(),
    }));
    await client.signUpOrIn({ email: 'a@b.co', name: 'A', password: '12345678' });
    await Promise.all([client.refresh(), client.refresh()]);
    expect(calls.filter((call) => call.path === '/auth/refresh')).toHaveLength(1);
  });

  it('takes over the successor that another page stored when its own refresh token was already used', async () => {
    const mine = session();
    const theirs = session();
    const { client } = makeClient((_, path) => {
      if (path === '/auth/sign-up-or-in') return { status: 200, body: mine };
      localStorage.setItem('qv.signin.P1.session', theirs.sessionJwt);
      localStorage.setItem('qv.signin.P1.refresh', theirs.refreshJwt);
      return { status: 401, body: { error: 'Refresh token already used' } };
    });
    await client.signUpOrIn({ email: 'a@b.co', name: 'A', password: '12345678' });
    await expect(client.refresh()).resolves.toBe(true);
    expect(client.getSnapshot()).toMatchObject({
      isAuthenticated: true,
      refreshToken: theirs.refreshJwt,
    });
    expect(client.getSessionToken()).toBe(theirs.sessionJwt);
  });

  it('follows a sign-out in another page of the same origin', async () => {
    const { client } = makeClient(() => ({ status: 200, body: session() }));
    await client.signUpOrIn({ email: 'a@b.co', name: 'A', password: '12345678' });
    const listener = vi.fn();
    client.subscribe(listener);
    localStorage.clear();
    window.dispatchEvent(new StorageEvent('storage', { key: 'qv.signin.P1.refresh' }));
    expect(client.getSnapshot()).toMatchObject({ isAuthenticated: false, refreshToken: null });
    expect(listener).toHaveBeenCalled();
  });

  it('answers no token once the session token has expired', async () => {
    const { client } = makeClient(() => ({ status: 200, body: session(-5) }));
    await client.signUpOrIn({ email: 'a@b.co', name: 'A', password: '12345678' });
    expect(client.getSessionToken()).toBe('');
    expect(client.getSnapshot().isAuthenticated).toBe(false);
  });

  it('revokes the refresh token at logout and forgets every stored token, also when the service is down', async () => {
    const stored = session();
    let down = false;
    const { client, calls } = makeClient(() =>
      down ? { status: 503 } : { status: 200, body: stored },
    );
    await client.signUpOrIn({ email: 'a@b.co', name: 'A', password: '12345678' });
    down = true;
    await client.logout();
    expect(calls.at(-1)).toMatchObject({
      path: '/auth/logout',
      body: { refreshJwt: stored.refreshJwt },
    });
    expect(client.getSnapshot()).toMatchObject({
      isAuthenticated: false,
      sessionToken: null,
      refreshToken: null,
    });
    expect(localStorage.length).toBe(0);
  });
});
