import { afterAll, beforeAll, expect, it } from 'vitest';
import { motionEnded } from './harness/animations';
import { describeWithSession } from './harness/describeWithSession';
import type { Driver } from './harness/driver';
import { openResource, resourceOf, signInWithSpace, type CreatedSpace } from './workspace/openSpace';
import { startPlayerStandIn, type PlayerStandIn } from './workspace/playerStandIn';

/**
 * The video viewer against a stand-in of the video service's player frame,
 * served on loopback and put in the player hosts' place by the test build
 * (`qvTestHooks.setPlayerStandIn`), so that both engines run it. The frame
 * answers the page's channel as the service's player does.
 */

const links = {
  error: 'https://www.youtube.com/watch?v=errorAtOnce',
  lateLength: 'https://www.youtube.com/watch?v=lengthLate1',
};

// How long the pane waits for a video that neither becomes ready nor fails.
const loadLimitMs = 15_000;

interface ErrorWatch {
  left: boolean;
  gaveUp: boolean;
}

/**
 * Waits for the error view; from the moment the page first shows it, the
 * page notes whether it ever went or the load limit's panel came.
 */
async function watchErrorView(page: Driver) {
  await page.waitForFunction(
    () => {
      const holder = window as unknown as { errorWatch?: ErrorWatch };
      if (holder.errorWatch) return true;
      if (!document.querySelector('.iframe-error-overlay')) return false;
      const watch: ErrorWatch = { left: false, gaveUp: false };
      new MutationObserver(() => {
        if (!document.querySelector('.iframe-error-overlay')) watch.left = true;
        if (document.querySelector('.preview-load-error')) watch.gaveUp = true;
      }).observe(document.body, { childList: true, subtree: true });
      holder.errorWatch = watch;
      return true;
    },
    null,
    { timeout: 30000 },
  );
}

describeWithSession(
  'the video viewer',
  // The error view's thumbnail is the service's own image; the run has no network.
  { testBuild: true, expectedOutside: (url) => url.hostname === 'i.ytimg.com' },
  (session) => {
    let space: CreatedSpace;
    let player: PlayerStandIn;

    beforeAll(async () => {
      player = await startPlayerStandIn();
      space = await signInWithSpace(
        session.driver,
        session.standin,
        'video@example.test',
        Object.entries(links).map(([title, url]) => ({ title, url })),
      );
      await session.driver.evaluate(
        (origin) => (window as unknown as { qvTestHooks: { setPlayerStandIn: (o: string) => void } }).qvTestHooks.setPlayerStandIn(origin),
        player.origin,
      );
    });

    afterAll(async () => {
      await player?.stop();
    });

    it.each([1, 2, 3])(
      'an error the player reports at once stays on screen 17 s after the page opened (opening %i)',
      async (opening) => {
        const page = session.driver;
        const resource = resourceOf(space, links.error);
        // The first opening runs the resource's analysis, whose end brings the space
        // again and resets the pane: it waits until the error view is watched.
        const held = opening === 1 ? await session.standin.holdNextAnalysis(1, resource.id) : null;
        await openResource(page, space.id, resource.id);
        await watchErrorView(page);
        await page.frameLocator('.youtube-wrapper iframe').getByText('Error 150 told').waitFor();
        if (held) {
          await held.reached();
          await held.release();
          await page.locator('.analysis-status-bar[role="status"]').waitFor({ state: 'hidden', timeout: 30000 });
        }
        // Every answer that could reset the pane has come; then the page's own clock passes
        // 17 s after it opened and the load limit after the last of them.
        await session.standin.waitForQuiet();
        const settledAt = await page.evaluate(() => performance.now());
        await page.waitForFunction(
          (until) => performance.now() >= until,
          Math.max(17_000, settledAt + loadLimitMs + 1000),
          { timeout: 60000 },
        );

        const watch = await page.evaluate(() => (window as unknown as { errorWatch: ErrorWatch }).errorWatch);
        expect(watch).toEqual({ left: false, gaveUp: false });
        const overlay = page.locator('.iframe-error-overlay');
        expect(await overlay.locator('h3').textContent()).toBe('Video Unavailable');
        expect(await overlay.getByText('Playback on embedded players is disabled by the video owner.').count()).toBe(1);
        expect(await overlay.locator('.youtube-error-code').textContent()).toBe('YouTube error code: 150');
        expect(await page.getByText('This video could not be loaded.').count()).toBe(0);
        expect(await page.getByText('Loading preview...').count()).toBe(0);
        session.assertNoOutsideTraffic();
      },
    );

    it('a length the player reports only after playing began moves the markers while playing', async () => {
      const page = session.driver;
      await openResource(page, space.id, resourceOf(space, links.lateLength).id);
      const frame = page.frameLocator('.youtube-wrapper iframe');
      await frame.getByText('Ready told').waitFor();
      await page.getByText('Loading preview...').waitFor({ state: 'hidden' });

      await page.getByRole('button', { name: 'Expand panel' }).click();
      await page.locator('.highlight-marker').first().waitFor({ timeout: 30000 });
      const lefts = () =>
        page.evaluate(() =>
          Array.from(document.querySelectorAll<HTMLElement>('.highlight-marker'), (marker) => parseFloat(marker.style.left)),
        );
      // Before playback the markers stand at their time over 600 s.
      const before = await lefts();
      expect(before.every((left) => left > 0)).toBe(true);
      // A time past 600 s stands beyond the video; the farthest one over it is clicked.
      const shown = before.indexOf(Math.max(...before.filter((left) => left < 100)));

      // A click on the marker seeks, which starts playback; the length comes after "playing".
      // The marker stands over the video, on top, once the widened pane is at rest.
      await motionEnded(page, '.youtube-embed-container');
      const onTop = await page.evaluate((index) => {
        const marker = document.querySelectorAll('.highlight-marker')[index]!;
        const box = marker.getBoundingClientRect();
        return marker.contains(document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2));
      }, shown);
      expect(onTop).toBe(true);
      await page.locator('.highlight-marker').nth(shown).click();
      await frame.getByText('Playing').waitFor();
      // At their time over 1200 s, half as far: each marker's place to its place before (the
      // page writes a place with six digits).
      await expect
        .poll(async () => (await lefts()).map((left, i) => Number((left / before[i]!).toFixed(3))), { timeout: 90000 })
        .toEqual(before.map(() => 0.5));
      // Still playing: the player keeps delivering and was never paused.
      expect(await frame.getByText('Playing').count()).toBe(1);
      session.assertNoOutsideTraffic();
    });
  },
);
