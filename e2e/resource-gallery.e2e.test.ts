import { afterEach, describe, expect, it } from 'vitest';
import type { QvTestHooks } from '../web/app/testHooks';
import { accessibilityViolations } from './harness/axe';
import { engine, poll, type Driver } from './harness/driver';
import { pageOrigin } from './harness/paths';
import { fillSignInForm } from './harness/signInForm';
import { startSession, testBuildSkipReason, type ChromiumSession, type Session } from './harness/session';
import { toastShown, watchToasts } from './harness/toasts';

if (testBuildSkipReason) console.warn(testBuildSkipReason);

const password = 'long enough secret';

/** The outside services whose embeds and thumbnails the cards ask for. */
const embedHosts = ['youtube.com', 'ytimg.com', 'twitter.com', 'x.com', 'linkedin.com', 'licdn.com'];
const isEmbedHost = (url: URL) =>
  embedHosts.some((host) => url.hostname === host || url.hostname.endsWith(`.${host}`));

/** A tiny grey PNG for the thumbnail host. */
const png = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkaGhgAAAChQEBd6Vd5wAAAABJRU5ErkJggg==',
  'base64',
);

interface Seeded {
  spaceId: string;
  token: string;
  userId: string;
}

/** 60 links: 10 videos, 10 PDFs, 5 posts and 35 web pages, titled "Item 01" to "Item 60". */
function sixtyLinks() {
  return Array.from({ length: 60 }, (_, i) => {
    const n = String(i + 1).padStart(2, '0');
    let url = `https://articles.example.test/${n}`;
    if (i < 10) url = `https://www.youtube.com/watch?v=video${n}abcd`.slice(0, 43);
    else if (i < 20) url = `https://papers.example.test/${n}.pdf`;
    else if (i < 25) url = `https://x.com/someone/status/10${n}`;
    return { title: `Item ${n}`, url };
  });
}

describe.skipIf(testBuildSkipReason !== null)('the resource gallery', () => {
  let session: Session | undefined;

  afterEach(async () => {
    await session?.close();
    session = undefined;
  });

  const api = (method: string, path: string, jwt: string, body?: unknown) =>
    session!.standin.call(method, path, jwt, body);

  /** A signed-in owner with a space of 60 resources and one playlist, the gallery open on it. */
  async function openGallery(): Promise<Seeded & { page: Driver; jwt: string }> {
    session = await startSession({ testBuild: true, analysisStepMs: 400, expectedOutside: isEmbedHost });
    if (engine === 'chromium') {
      // The outside embed and thumbnail hosts are answered here, never reached.
      const { page } = (session as ChromiumSession).browser;
      await page.route(
        (url) => isEmbedHost(url),
        (route) =>
          new URL(route.request().url()).hostname.endsWith('ytimg.com')
            ? route.fulfill({ status: 200, contentType: 'image/png', body: png })
            : route.fulfill({ status: 200, contentType: 'text/html', body: '<p>player</p>' }),
      );
    }
    const page = session.driver;
    const account = await session.standin.signUp('owner@example.test', 'Owner', password);
    const jwt = account.sessionJwt;
    const created = await api('POST', '/spaces', jwt, {
      userId: account.user.userId,
      title: 'Sixty',
      description: '',
      resources: sixtyLinks(),
    });
    expect(created.status).toBe(201);
    const spaceId = created.body.id as string;
    expect((await api('POST', `/spaces/${spaceId}/playlists`, jwt, { name: 'Week 1' })).status).toBe(201);
    const shared = await api('POST', `/spaces/${spaceId}/share`, jwt, {
      sharingSetting: { isPublic: true, sharedUsers: [], sharedTeams: [] },
    });
    expect(shared.status).toBe(200);
    const token = (await api('GET', `/spaces/${spaceId}`, jwt)).body.publicToken as string;

    await page.goto(`${pageOrigin}/login`);
    await fillSignInForm(page, 'owner@example.test', 'Owner', password);
    await toastShown(page, 'Login successful!');
    await page.goto(`${pageOrigin}/__test/gallery/${spaceId}?sort=title-desc`);
    await page.locator('.resource-grid').waitFor();
    return { page, jwt, spaceId, token, userId: account.user.userId };
  }

  /**
   * Clicks a button by name, waiting out a closing menu's or dialog's fade
   * (WebDriver refuses a click that lands on its backdrop).
   */
  const press = (page: Driver, name: string | RegExp) =>
    poll(`a click on ${String(name)}`, async () => {
      try {
        await page.getByRole('button', { name }).click();
        return true;
      } catch (error) {
        if (String(error).includes('intercepted')) return undefined;
        throw error;
      }
    });

  const range = (page: Driver) =>
    page.evaluate(() => document.body.innerText.match(/\d+–\d+ of \d+/)?.[0] ?? null);
  const cardCount = (page: Driver) => page.locator('.resource-card').count();

  /** Clicks the check box of each card with one of the titles. */
  async function selectCards(page: Driver, titles: string[]) {
    const missing = await page.evaluate((titles) => {
      const left = [...titles];
      for (const card of document.querySelectorAll('.resource-card')) {
        const title = card.querySelector('.resource-info h3')?.textContent ?? '';
        if (!titles.includes(title)) continue;
        (card.querySelector('.resource-card-checkbox') as HTMLElement).click();
        left.splice(left.indexOf(title), 1);
      }
      return left;
    }, titles);
    expect(missing).toEqual([]);
  }

  it('pages by 50, filters by type, tag and playlist, and starts only the embeds in view', async () => {
    const { page } = await openGallery();
    expect(await cardCount(page)).toBe(50);
    expect(await range(page)).toBe('1–50 of 60');
    await press(page, 'Next page');
    await poll('page 2', async () => ((await range(page)) === '51–60 of 60' ? true : undefined));
    expect(await cardCount(page)).toBe(10);

    // Videos: ten cards, one page; only those near the viewport start a player.
    await press(page, 'Filter by YouTube, 10 items');
    await poll('ten video cards', async () => ((await cardCount(page)) === 10 ? true : undefined));
    expect(await range(page)).toBeNull();
    const frames = await poll('the players in view to start', async () => {
      const started = await page.evaluate(() => document.querySelectorAll('.resource-card iframe').length);
      return started > 0 ? started : undefined;
    });
    expect(frames).toBeLessThan(10);
    const outsideScripts = await page.evaluate(() =>
      [...document.scripts].map((s) => s.src).filter((src) => src && !src.startsWith(location.origin)),
    );
    expect(outsideScripts).toEqual([]);

    await press(page, 'Filter by PDFs, 10 items');
    await poll('ten PDF cards', async () => ((await cardCount(page)) === 10 ? true : undefined));
    await press(page, 'Filter by Social, 5 items');
    await poll('five posts', async () => ((await cardCount(page)) === 5 ? true : undefined));
    const postFrame = await poll(
      'the posts in view to start',
      async () =>
        (await page.evaluate(() => document.querySelector('.resource-card iframe')?.getAttribute('sandbox'))) ??
        undefined,
    );
    // Its popups stay in its sandbox.
    expect(postFrame).toBe('allow-scripts allow-popups');

    await press(page, 'Filter by playlist Week 1, 0 items');
    await page.getByText('No resources found').waitFor();
    session!.assertNoOutsideTraffic();
  });

  it('adds to and removes from a playlist, and deletes in bulk', async () => {
    const { page, jwt, spaceId } = await openGallery();
    await press(page, 'Test: toggle select');
    await selectCards(page, ['Item 60', 'Item 59', 'Item 58']);
    await page.getByText('3 selected').waitFor();
    await press(page, 'Playlists');
    await page.getByRole('menuitem', { name: /Add to Week 1/ }).click();
    await page.getByText('Added 3 item(s) to playlist').waitFor();
    await press(page, 'Filter by playlist Week 1, 3 items');
    await poll('three playlist cards', async () => ((await cardCount(page)) === 3 ? true : undefined));
    // The cards' chips come with the playlists' own answer, which may follow the cards.
    await poll('three playlist chips', async () =>
      (await page.locator('.playlist-chip').count()) === 3 ? true : undefined,
    );

    await press(page, 'Test: toggle select');
    await selectCards(page, ['Item 60', 'Item 59']);
    await press(page, 'Playlists');
    await page.getByRole('menuitem', { name: /Remove from Week 1/ }).click();
    await page.getByText('Removed 2 item(s) from playlist').waitFor();
    const playlists = (await api('GET', `/spaces/${spaceId}/playlists`, jwt)).body as { resourceCount: number }[];
    expect(playlists[0]!.resourceCount).toBe(1);

    await press(page, 'Filter by All resources, 60 items');
    await press(page, 'Test: toggle select');
    await selectCards(page, ['Item 60', 'Item 57']);
    await press(page, 'Delete');
    await page.getByText('Delete 2 selected resources? This cannot be undone.').waitFor();
    await page.getByRole('dialog').getByRole('button', { name: 'Delete' }).click();
    await page.getByText('Deleted 2 resources').waitFor();
    const space = (await api('GET', `/spaces/${spaceId}`, jwt)).body as { resources: { title: string }[] };
    expect(space.resources).toHaveLength(58);
    expect(space.resources.map((r) => r.title)).not.toContain('Item 60');
    session!.assertNoOutsideTraffic();
  });

  it('renames and deletes from a card, showing markup as text', async () => {
    const { page, jwt, spaceId } = await openGallery();
    // Sorted first under title-desc, so it stays on page 1.
    const markup = 'Zz <img src=x onerror="window.__hit=1"> renamed';
    await press(page, 'Actions for Item 60');
    await page.getByRole('menuitem', { name: 'Rename' }).click();
    await page.getByLabel('Resource title').fill(markup);
    await watchToasts(page);
    await page.press('Enter');
    await toastShown(page, 'Resource updated successfully');
    await page.getByText(markup, { exact: true }).first().waitFor();
    expect(await page.evaluate(() => (window as unknown as { __hit?: number }).__hit ?? null)).toBeNull();

    await press(page, 'Actions for Item 59');
    await page.getByRole('menuitem', { name: 'Delete' }).click();
    await page.getByText('Are you sure you want to delete "Item 59"?').waitFor();
    await page.getByRole('dialog').getByRole('button', { name: 'Delete' }).click();
    await poll('the card to go', async () =>
      (await page.getByText('Item 59', { exact: true }).count()) === 0 ? true : undefined,
    );
    await page.reload();
    await page.locator('.resource-grid').waitFor();
    await page.getByText(markup, { exact: true }).first().waitFor();
    const titles = ((await api('GET', `/spaces/${spaceId}`, jwt)).body.resources as { title: string }[]).map(
      (r) => r.title,
    );
    expect(titles).toContain(markup);
    expect(titles).not.toContain('Item 59');
  });

  it('clones the space into the account and opens the copy', async () => {
    const { page, spaceId } = await openGallery();
    await press(page, 'Clone space');
    await page.getByText('Clone this space?').waitFor();
    await watchToasts(page);
    await press(page, 'Clone');
    await toastShown(page, 'Space cloned successfully!');
    await page.waitForURL(/\/open-space\/[^/]+$/);
    expect(new URL(await page.url()).pathname).not.toBe(`/open-space/${spaceId}`);
  });

  it('hides the owner controls on the public route', async () => {
    const { page, spaceId, token } = await openGallery();
    expect(await page.getByRole('button', { name: 'Space settings' }).count()).toBe(1);
    await page.goto(`${pageOrigin}/__test/public-gallery/${spaceId}?token=${token}&sort=title-desc`);
    await page.locator('.resource-grid').waitFor();
    expect(await page.getByRole('button', { name: 'Clone space' }).count()).toBe(1);
    expect(await page.getByRole('button', { name: 'Space settings' }).count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Create new playlist' }).count()).toBe(0);
    expect(await page.locator('.learning-progress').count()).toBe(0);
    await press(page, 'Test: toggle select');
    await page.locator('.resource-card-checkbox').first().click();
    expect(await page.locator('.resource-gallery-selection-bar').count()).toBe(0);
    // A wrong token shows no space.
    await page.goto(`${pageOrigin}/__test/public-gallery/${spaceId}?token=wrong`);
    await page.getByText('Loading space…').waitFor();
  });

  it('shows a card move from queued through analysing to analysed while its stream runs', async () => {
    const { page, spaceId } = await openGallery();
    await page.evaluate(() => {
      const seen: string[] = [];
      (window as unknown as { __statuses: string[] }).__statuses = seen;
      new MutationObserver(() => {
        const button = [...document.querySelectorAll('.resource-card')]
          .find((card) => card.textContent?.includes('Zz fresh link'))
          ?.querySelector('.resource-button');
        const label = button?.textContent ?? '';
        if (label && seen[seen.length - 1] !== label) seen.push(label);
      }).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    });
    await page.evaluate(async (spaceId) => {
      const hooks = (window as unknown as { qvTestHooks: QvTestHooks }).qvTestHooks;
      const answer = await hooks.addLinks(spaceId, {
        resources: [{ title: 'Zz fresh link', url: 'https://articles.example.test/fresh' }],
        addMode: 'individual',
      });
      hooks.startAutoAnalysis(answer);
    }, spaceId);
    await page.waitForFunction(
      () => (window as unknown as { __statuses: string[] }).__statuses.includes('View Insights'),
      null,
      { timeout: 20000, polling: 100 },
    );
    const seen = await page.evaluate(() => (window as unknown as { __statuses: string[] }).__statuses);
    // The card shows up with the added link's answer, a moment before the runner queues it.
    expect(seen[0] === 'Deep Dive' ? seen.slice(1) : seen).toEqual(['Queued', 'Analyzing…', 'View Insights']);
    const analysed = await page.evaluate(
      () =>
        [...document.querySelectorAll('.resource-card')]
          .find((card) => card.textContent?.includes('Zz fresh link'))
          ?.querySelector('.resource-button--analyzed') !== null,
    );
    expect(analysed).toBe(true);
  });

  it('lays the grid out in the columns of each window width and has no serious accessibility fault', async () => {
    const { page } = await openGallery();
    const columns = async (width: number) => {
      await page.setViewportSize({ width, height: 900 });
      return poll(`the grid at ${width} px`, async () =>
        page.evaluate(() => {
          const grid = document.querySelector('.resource-grid');
          if (!grid) return undefined;
          const tracks = getComputedStyle(grid).gridTemplateColumns.split(' ');
          return { count: tracks.length, first: tracks[0], gap: getComputedStyle(grid).columnGap, width: window.innerWidth };
        }).then((value) => (value && value.width === width ? value : undefined)),
      );
    };
    const wide = await columns(1920);
    expect(wide.first).toBe('420px');
    expect((await columns(1600)).count).toBe(3);
    expect((await columns(1200)).count).toBe(2);
    expect((await columns(1000)).count).toBe(2);
    const narrow = await columns(700);
    expect(narrow.count).toBe(1);
    expect(narrow.gap).toBe('16px');
    const smallest = await columns(400);
    expect(smallest.count).toBe(1);
    expect(smallest.gap).toBe('12px');

    await page.setViewportSize({ width: 1280, height: 800 });
    expect(await accessibilityViolations(page)).toEqual([]);
  });

  it('runs inside the space page: the header switches select mode and the view, a card opens its resource', async () => {
    const { page, jwt, spaceId } = await openGallery();
    await page.goto(`${pageOrigin}/open-space/${spaceId}`);
    await page.locator('.resource-grid').waitFor();
    expect(await cardCount(page)).toBe(50);

    await press(page, 'Select');
    await page.locator('.resource-card-checkbox').first().waitFor();
    const firstTitle = await page.locator('.resource-info h3').first().textContent();
    await page.locator('.resource-card-checkbox').first().click();
    await page.getByText('1 selected').waitFor();
    await page.getByRole('button', { name: 'Delete' }).first().click();
    await page.getByText('Delete 1 selected resource? This cannot be undone.').waitFor();
    await page.getByRole('dialog').getByRole('button', { name: 'Delete' }).click();
    await page.getByText('Deleted 1 resource').waitFor();
    const left = (await api('GET', `/spaces/${spaceId}`, jwt)).body.resources as { title: string }[];
    expect(left.map((r) => r.title)).not.toContain(firstTitle);

    await press(page, 'List view');
    await page.locator('.leaderboard-item').first().waitFor();
    expect(await page.locator('.leaderboard-item .rank').first().textContent()).toBe('#1');
    await press(page, 'Grid view');
    await page.locator('.resource-grid').waitFor();

    const id = await page.locator('.resource-card').first().getAttribute('data-resource-id');
    await page.locator('.resource-card .resource-button').first().click();
    await page.waitForURL(new RegExp(`/open-space/${spaceId}/${id}$`));
    session!.assertNoOutsideTraffic();
  });
});
