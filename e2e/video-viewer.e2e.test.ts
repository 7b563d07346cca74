import { createServer, type Server } from 'node:http';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { describeWithSession } from './harness/describeWithSession';
import type { Driver } from './harness/driver';
import { openResource, resourceOf, signInWithSpace, type CreatedSpace } from './workspace/openSpace';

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

/**
 * The player: it answers the page's first call with its first delivery
 * (no length yet) and then ready, or error 150 at once for the video
 * "errorAtOnce". A seek starts playback, as the service's player does on a
 * video that has not played: "playing", then a delivery every 250 ms, the
 * length in each of them. Each step is written into its document.
 */
const playerFrame = `<!doctype html><html lang="en"><head><title>Player</title></head><body><p>Player stand-in</p><script>
var video = decodeURIComponent(location.pathname.split('/').pop());
var page = new URLSearchParams(location.search).get('origin') || '*';
var answered = false, playing = false, time = 0;
function tell(news) { news.id = 1; news.channel = 'widget'; parent.postMessage(JSON.stringify(news), page); }
function note(text) { var line = document.createElement('p'); line.textContent = text; document.body.appendChild(line); }
addEventListener('message', function (event) {
  if (event.source !== parent) return;
  var message; try { message = JSON.parse(event.data); } catch (e) { return; }
  if (message.event === 'listening' && !answered) {
    answered = true;
    tell({ event: 'initialDelivery', info: { duration: 0, currentTime: 0, playerState: -1 } });
    if (video === 'errorAtOnce') { tell({ event: 'onError', info: 150 }); note('Error 150 told'); }
    else { tell({ event: 'onReady' }); note('Ready told'); }
  } else if (message.event === 'command' && message.func === 'seekTo') {
    time = message.args[0];
    note('Seek to ' + time);
    if (playing) return;
    playing = true;
    tell({ event: 'onStateChange', info: 1 });
    note('Playing');
    setInterval(function () {
      time += 0.25;
      tell({ event: 'infoDelivery', info: { currentTime: time, duration: 1200, playerState: 1 } });
    }, 250);
  }
});
</script></body></html>`;

async function startPlayerStandIn(): Promise<{ origin: string; server: Server }> {
  const server = createServer((request, response) => {
    const path = new URL(request.url ?? '/', 'http://127.0.0.1').pathname;
    if (!path.startsWith('/embed/')) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(playerFrame);
  });
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve());
  });
  const address = server.address();
  if (address === null || typeof address === 'string') throw new Error('the player stand-in has no port');
  return { origin: `http://127.0.0.1:${address.port}`, server };
}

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
    let player: { origin: string; server: Server };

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
      player?.server.closeAllConnections();
      await new Promise<void>((resolve) => (player ? player.server.close(() => resolve()) : resolve()));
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
      // The real mouse on the marker, which stands over the video.
      const centre = await page.evaluate((index) => {
        const marker = document.querySelectorAll('.highlight-marker')[index]!;
        const box = marker.getBoundingClientRect();
        const point = { x: box.left + box.width / 2, y: box.top + box.height / 2 };
        return { ...point, onTop: marker.contains(document.elementFromPoint(point.x, point.y)) };
      }, shown);
      expect(centre.onTop).toBe(true);
      await page.mouse([{ move: centre }, 'down', 'up']);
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
