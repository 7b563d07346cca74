import { expect, it, vi } from 'vitest';
import type { SignInClient } from '../../data/signIn/signInClient';
import { askForOpenedWorkspace } from './openedWorkspace';
import { restoreSession } from './sessionRestore';

vi.mock('./openedWorkspace', () => ({ askForOpenedWorkspace: vi.fn() }));

function client({ stored }: { stored: boolean }) {
  let confirmed = false;
  let answerRefresh: () => void = () => {};
  const signIn = {
    getRefreshToken: () => (stored ? 'refresh-1' : ''),
    holdsConfirmedSession: () => confirmed,
    refresh: vi.fn(
      () =>
        new Promise<boolean>((resolve) => {
          answerRefresh = () => {
            confirmed = true;
            resolve(true);
          };
        }),
    ),
    me: vi.fn(() => Promise.resolve(null)),
  };
  return {
    signIn,
    asClient: signIn as unknown as SignInClient,
    answerRefresh: () => answerRefresh(),
  };
}

it("is one restore for the page's start and the guard, then none once the session is the page's own", async () => {
  const { signIn, asClient, answerRefresh } = client({ stored: true });
  const atStart = restoreSession(asClient, '/open-space/s1/r1');
  const byGuard = restoreSession(asClient, '/open-space/s1/r1');
  expect(byGuard).toBe(atStart);
  answerRefresh();
  await byGuard;
  expect(signIn.refresh).toHaveBeenCalledTimes(1);
  expect(vi.mocked(askForOpenedWorkspace)).toHaveBeenCalledTimes(1);
  expect(vi.mocked(askForOpenedWorkspace)).toHaveBeenCalledWith('/open-space/s1/r1');
  expect(signIn.me).toHaveBeenCalledTimes(1);
  // A later guard (another screen) finds the session restored.
  await restoreSession(asClient, '/spaces');
  expect(signIn.refresh).toHaveBeenCalledTimes(1);
});

it('does nothing for a page with no stored session', async () => {
  const { signIn, asClient } = client({ stored: false });
  await restoreSession(asClient, '/open-space/s1/r1');
  expect(signIn.refresh).not.toHaveBeenCalled();
  expect(signIn.me).not.toHaveBeenCalled();
});
