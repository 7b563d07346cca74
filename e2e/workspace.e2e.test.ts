import { afterAll, beforeAll, expect, it } from 'vitest';
import { accessibilityViolations } from './harness/axe';
import { describeWithSession } from './harness/describeWithSession';
import { poll } from './harness/driver';
import { shot } from './harness/shots';
import {
  dragSplitBar,
  FixtureSite,
  openResource,
  previewWidth,
  resourceOf,
  sharePublicly,
  signInWithSpace,
  type CreatedSpace,
} from './workspace/openSpace';

/**
 * The notes tab reads "Notes" while its accessible name is "Comments", as
 * the product specifies; axe wants the shown word in the name. Allowed on
 * that button only.
 */
const allowed = [{ rule: 'label-content-name-mismatch', selector: 'button.graph-tab-comments' }];

const article = `<!doctype html><html lang="en"><head><title>Field notes</title></head>
<body><h1>Field notes from the river</h1><p>Plain text that the preview frames.</p></body></html>`;

/**
 * The main road of the workspace in this run's engine: a page of an outside
 * site (a loopback fixture) framed on the left, its analysis arriving live
 * in the map, a failed analysis, the own-origin rule, and the panes.
 */
describeWithSession('the resource workspace', { analysisStepMs: 150 }, (session) => {
  let site: FixtureSite;
  let space: CreatedSpace;
  let links: { article: string; other: string; own: string };

  beforeAll(async () => {
    site = await FixtureSite.start({ '/article': article, '/other': article });
    links = {
      article: `${site.origin}/article`,
      other: `${site.origin}/other`,
      own: 'http://localhost:9527/settings',
    };
    space = await signInWithSpace(session.driver, session.standin, 'workspace@example.test', [
      { title: 'Field notes', url: links.article },
      { title: 'Other notes', url: links.other },
      { title: 'Our own page', url: links.own },
    ]);
  });

  afterAll(async () => {
    await site?.stop();
  });

  it('frames the page, follows the analysis live into the map, and the panes keep their width across views', async () => {
    const page = session.driver;
    const resourceId = resourceOf(space, links.article).id;
    // The run waits after its third message until the status bar was seen.
    const held = await session.standin.holdNextAnalysis(3, resourceId);
    await openResource(page, space.id, resourceId);

    const frame = page.locator('iframe[title="Webpage Preview"]');
    await frame.waitFor();
    expect(await frame.getAttribute('sandbox')).toBe('allow-same-origin allow-scripts allow-popups allow-forms');
    expect(await frame.getAttribute('referrerpolicy')).toBe('no-referrer');
    await page.frameLocator('iframe[title="Webpage Preview"]').getByText('Field notes from the river').waitFor();

    // Live progress, then the map with the result.
    const status = page.locator('.analysis-status-bar[role="status"] .status-text');
    await held.reached();
    await page.getByText('Analysis - 40%', { exact: true }).waitFor();
    expect(await status.textContent()).toBe('Analysis - 40%');
    await held.release();
    await page.getByText('Insight analysis loaded!').waitFor({ timeout: 15000 });
    await page.locator('.map-area-with-zoom .react-flow__node').first().waitFor({ timeout: 15000 });
    await status.waitFor({ state: 'hidden', timeout: 15000 });

    expect(await accessibilityViolations(page, allowed)).toEqual([]);
    await shot(page, 'workspace-map');

    await dragSplitBar(page, 0, 620);
    expect(await previewWidth(page)).toBe(620);
    await page.getByRole('button', { name: '2. Highlights' }).click();
    await page.locator('.highlight-cards-center').waitFor();
    await shot(page, 'workspace-highlights');
    await page.getByRole('button', { name: '1. Insight Map' }).click();
    await page.locator('.map-area-with-zoom').waitFor();
    expect(await previewWidth(page)).toBe(620);

    // The narrow pane widens to 60 % of the window and back.
    await page.getByRole('button', { name: 'Collapse panel' }).click();
    await until('the pane narrowed', async () => (await previewWidth(page)) === 400);
    await page.getByRole('button', { name: 'Expand panel' }).click();
    const expanded = Math.min(960, Math.round(0.6 * (await innerWidth())));
    await until('the pane widened', async () => Math.abs((await previewWidth(page)) - expanded) <= 1);
    session.assertNoOutsideTraffic();

    async function innerWidth() {
      return page.evaluate(() => window.innerWidth);
    }
  });

  it('a failed analysis shows its toast', async () => {
    const page = session.driver;
    await session.standin.failNextAnalysis('The model is busy');
    // The failure comes once the page is there to watch for its toast, which goes after a while.
    const resourceId = resourceOf(space, links.other).id;
    const held = await session.standin.holdNextAnalysis(2, resourceId);
    await openResource(page, space.id, resourceId);
    await held.reached();
    await held.release();
    await page.getByText('Signal analysis failed: The model is busy. Please try again.').waitFor({ timeout: 15000 });
    await page.locator('.analysis-status-bar[role="status"]').waitFor({ state: 'hidden' });
    session.assertNoOutsideTraffic();
  });

  it("never frames a page of the app's own origin", async () => {
    const page = session.driver;
    await openResource(page, space.id, resourceOf(space, links.own).id);
    await page.getByText('Connection Refused').waitFor();
    expect(await page.locator('.preview-content iframe').count()).toBe(0);
    await shot(page, 'workspace-refused');
    expect(await accessibilityViolations(page, allowed)).toEqual([]);
  });

  it('a visitor without an account studies a shared space: the analysis arrives, no learning memory is asked for', async () => {
    const page = session.driver;
    const shareLink = new URL(await sharePublicly(session.standin, space));
    const resource = resourceOf(space, links.article);
    // Signed out: the owner's page has ended and the origin keeps no session of theirs.
    await session.leavePage({ signOut: true });
    await session.standin.reset();
    await page.goto(`${shareLink.origin}/public/spaces/${space.id}/${resource.id}${shareLink.search}`);
    await page.locator('iframe[title="Webpage Preview"]').waitFor();
    await page.locator('.map-area-with-zoom .react-flow__node').first().waitFor({ timeout: 15000 });
    await page.getByRole('button', { name: '2. Highlights' }).click();
    await page.locator('.highlight-cards-center').waitFor();
    expect(await page.locator('.highlights-learning-flow').count()).toBe(0);
    const calls = await session.standin.requests();
    expect(calls.filter((call) => call.path.includes('/posts/'))).toEqual([]);
    const analyze = calls.filter((call) => call.path.includes('/analyze'));
    expect(analyze.length).toBeGreaterThan(0);
    expect(analyze.every((call) => !call.hadBearer)).toBe(true);
    session.assertNoOutsideTraffic();
  });
});

/** Waits until `check` holds, within the harness's limit stretched for a busy machine. */
async function until(what: string, check: () => Promise<boolean>) {
  await poll(what, async () => ((await check()) ? true : undefined));
}
