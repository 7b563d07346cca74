import { afterEach, describe, expect, it } from 'vitest';
import type { AddLinksData } from '../web/data/spaces/spaceThunks';
import type { AutoAnalyzeSliceState } from '../web/data/analysis/autoAnalyzeSlice';
import type { QvTestHooks } from '../web/app/testHooks';
import { engine } from './harness/driver';
import { pageOrigin } from './harness/paths';
import { fillSignInForm } from './harness/signInForm';
import { toastShown, watchToasts } from './harness/toasts';
import {
  skipReason,
  startSession,
  testBuildSkipReason,
  type Session,
  type SessionOptions,
} from './harness/session';

if (testBuildSkipReason) console.warn(testBuildSkipReason);

type Statuses = AutoAnalyzeSliceState['statusMap'];

interface Batch {
  accepted: string[];
  skipped: string[];
  /** The store's statuses right after the runner was started, before any message arrived. */
  atStart: Statuses;
}

const password = 'long enough secret';

describe.skipIf(testBuildSkipReason !== null)('automatic analysis of added links', () => {
  let session: Session | undefined;

  afterEach(async () => {
    await session?.close();
    session = undefined;
  });

  /**
   * A session on the client's test build, signed in through the sign-in
   * screen, with an empty space of that account created on the back end.
   */
  async function signedInWithSpace(options: SessionOptions = {}) {
    session = await startSession({ testBuild: true, analysisStepMs: 250, ...options });
    const { standin } = session;
    const page = session.driver;
    const email = 'reader@example.test';
    const account = await standin.signUp(email, 'Reader', password);

    await page.goto(`${pageOrigin}/login`);
    await fillSignInForm(page, email, 'Reader', password);
    await toastShown(page, 'Login successful!');
    await page.waitForFunction(() => 'qvTestHooks' in window, null, { timeout: 10000 });

    const created = await fetch(`${standin.origin}/api/v1/spaces`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${account.sessionJwt}` },
      body: JSON.stringify({ userId: account.user.userId, title: 'Reading list', description: '' }),
    });
    expect(created.status).toBe(201);
    const space = (await created.json()) as { id: string };
    await standin.reset();
    return { session, spaceId: space.id };
  }

  /** Adds links through the data layer and starts the automatic analysis, as the assistant does. */
  async function addLinks(current: Session, spaceId: string, count: number): Promise<Batch> {
    const data: AddLinksData = {
      resources: Array.from({ length: count }, (_, i) => ({
        title: `Article ${i + 1}`,
        url: `https://articles.example.test/${i + 1}`,
      })),
      addMode: 'individual',
    };
    return current.driver.evaluate(
      async ({ spaceId, data }) => {
        const hooks = (window as unknown as { qvTestHooks: QvTestHooks }).qvTestHooks;
        const answer = await hooks.addLinks(spaceId, data);
        hooks.startAutoAnalysis(answer);
        return {
          accepted: answer.autoAnalyzeIds ?? [],
          skipped: answer.autoAnalyzeSkippedResourceIds ?? [],
          atStart: hooks.autoAnalyze().statusMap,
        };
      },
      { spaceId, data },
    );
  }

  async function statuses(current: Session): Promise<Statuses> {
    return current.driver.evaluate(
      () => (window as unknown as { qvTestHooks: QvTestHooks }).qvTestHooks.autoAnalyze().statusMap,
    );
  }

  /** Waits until no accepted resource is queued or being analysed any more. */
  async function waitUntilSettled(current: Session, ids: string[], timeout: number): Promise<Statuses> {
    await current.driver.waitForFunction(
      (ids) => {
        const map = (window as unknown as { qvTestHooks: QvTestHooks }).qvTestHooks.autoAnalyze().statusMap;
        return ids.every((id) => map[id]?.status === 'analyzed' || map[id]?.status === 'failed');
      },
      ids,
      { timeout, polling: 100 },
    );
    return statuses(current);
  }

  it('seven added links are analysed with at most five progress streams open at once', async () => {
    const { session, spaceId } = await signedInWithSpace();
    const batch = await addLinks(session, spaceId, 7);
    expect(batch.accepted).toHaveLength(7);
    expect(batch.skipped).toEqual([]);
    for (const id of batch.accepted) expect(batch.atStart[id]).toEqual({ status: 'pending', progress: 0 });

    const settled = await waitUntilSettled(session, batch.accepted, 30000);
    for (const id of batch.accepted) expect(settled[id], id).toEqual({ status: 'analyzed', progress: 100 });

    const streams = await session.standin.streams();
    expect(streams.opened).toBe(7);
    expect(streams.peak).toBeLessThanOrEqual(5);
    // The analyses take seconds while the first streams open together, so
    // the batch does use all five places.
    expect(streams.peak).toBe(5);
    expect(streams.open).toBe(0);
    session.assertNoOutsideTraffic();
  });

  it('links beyond the daily limit are marked skipped and the user is told how many', async () => {
    const { session, spaceId } = await signedInWithSpace({ analysisDailyLimit: 2 });
    const page = session.driver;
    // The notice goes after its own time: the page notes it as it comes.
    await watchToasts(page);
    const batch = await addLinks(session, spaceId, 5);
    expect(batch.accepted).toHaveLength(2);
    expect(batch.skipped).toHaveLength(3);

    await toastShown(
      page,
      "Daily auto-analyze limit reached for 3 links. Open each with Deep Dive when you're ready to analyze.",
    );
    for (const id of batch.skipped) expect(batch.atStart[id]).toEqual({ status: 'quota_skipped', progress: 0 });

    const settled = await waitUntilSettled(session, batch.accepted, 30000);
    for (const id of batch.accepted) expect(settled[id], id).toEqual({ status: 'analyzed', progress: 100 });
    for (const id of batch.skipped) expect(settled[id], id).toEqual({ status: 'quota_skipped', progress: 0 });
    expect((await session.standin.streams()).opened).toBe(2);
    session.assertNoOutsideTraffic();
  });

  it('a progress stream that never opens fails its resource after the connect limit while the others complete', async () => {
    const { session, spaceId } = await signedInWithSpace();
    const { standin } = session;
    // Every analysis of the batch stops after its first message until the
    // test lets it go, so the three streams that open stay at that step
    // while the client's own ten-second limit ends the one that never opens,
    // however slowly the machine runs.
    const holds = await Promise.all(Array.from({ length: 4 }, () => standin.holdNextAnalysis(1)));
    // Held far longer than the client's ten seconds, so only the client's
    // own limit can end the wait.
    await standin.stallNextStream(120000);
    const batch = await addLinks(session, spaceId, 4);
    expect(batch.accepted).toHaveLength(4);
    for (const hold of holds) await hold.reached();

    await session.driver.waitForFunction(
      (ids) => {
        const map = (window as unknown as { qvTestHooks: QvTestHooks }).qvTestHooks.autoAnalyze().statusMap;
        const count = (status: string) => ids.filter((id) => map[id]?.status === status).length;
        return count('failed') === 1 && count('analyzing') === 3;
      },
      batch.accepted,
      { timeout: 20000, polling: 100 },
    );
    const atFailure = await statuses(session);
    const stalled = batch.accepted.find((id) => atFailure[id]?.status === 'failed')!;
    expect(atFailure[stalled]).toEqual({ status: 'failed', progress: 0 });
    expect((await standin.streams()).open).toBe(3);

    for (const hold of holds) await hold.release();
    const settled = await waitUntilSettled(session, batch.accepted, 20000);
    expect(settled[stalled]).toEqual({ status: 'failed', progress: 0 });
    for (const id of batch.accepted.filter((id) => id !== stalled))
      expect(settled[id], id).toEqual({ status: 'analyzed', progress: 100 });
    expect((await standin.streams()).opened).toBe(3);
    session.assertNoOutsideTraffic();
  }, 90000);
});

// The WebKit runs drive the one program built for automation, which always
// serves the test build.
describe.skipIf(skipReason !== null || engine !== 'chromium')('the production build', () => {
  it('offers no test hooks on the page and keeps no log of the support widget', async () => {
    const session = await startSession();
    try {
      const page = session.driver;
      await page.goto(`${pageOrigin}/login`);
      await page.getByLabel('Email').waitFor();
      await page.locator('.cc-widget-container').waitFor({ state: 'attached' });
      expect(await page.evaluate(() => 'qvTestHooks' in window)).toBe(false);
      expect(await page.evaluate(() => '__qvChatWidgetLog' in window)).toBe(false);
      expect(await page.evaluate(() => sessionStorage.getItem('qv.chatWidget.log'))).toBeNull();
      expect(await page.locator('.cc-chat-panel').isVisible()).toBe(false);
      session.assertNoOutsideTraffic();
    } finally {
      await session.close();
    }
  });
});
