import { describe, expect, it, vi } from 'vitest';
import { fakeSignInClient, storeSession } from '../../test/signIn';
import type { SignInClient } from '../../data/signIn/signInClient';
import { logChatActivity, resetChatSession } from '../../shared/support/chatWidget';
import { logout, reloadOnSessionReplacedElsewhere } from './logout';

vi.mock('../../shared/support/chatWidget', () => ({
  logChatActivity: vi.fn(),
  resetChatSession: vi.fn(),
}));

describe('logout', () => {
  it('logs the activity, drops the legacy key, resets the widget, ends the session and reloads at login, in order', async () => {
    const steps: string[] = [];
    localStorage.setItem('token', 'legacy');
    vi.mocked(logChatActivity).mockImplementation((name) => void steps.push(`activity ${name}`));
    vi.mocked(resetChatSession).mockImplementation(() => void steps.push('widget reset'));
    const client = {
      logout: vi.fn(async () => {
        steps.push(
          `sign-in logout, token key ${localStorage.getItem('token') === null ? 'gone' : 'kept'}`,
        );
      }),
    } as unknown as SignInClient;
    const reload = vi.fn((path: string) => void steps.push(`reload ${path}`));

    await logout(client, reload);

    expect(steps).toEqual([
      'activity logout',
      'widget reset',
      'sign-in logout, token key gone',
      'reload /login',
    ]);
  });
});

describe('a session replaced in another tab', () => {
  const otherUser = { userId: 'u2', email: 'grace@example.com', name: 'Grace' };

  it.each([
    ['a sign-out', () => localStorage.clear(), ['/login']],
    ['another user signing in', () => storeSession({ user: otherUser }), ['/']],
    ['a refresh of the same session', () => storeSession(), []],
  ])('after %s reloads this tab to %j', (_, change, reloads) => {
    localStorage.clear();
    storeSession();
    const { client } = fakeSignInClient();
    const reload = vi.fn();
    const stop = reloadOnSessionReplacedElsewhere(client, reload);

    change();
    window.dispatchEvent(new StorageEvent('storage', { key: 'qv.signin.P1.refresh' }));

    expect(reload.mock.calls.map(([path]) => path)).toEqual(reloads);
    stop();
  });
});
