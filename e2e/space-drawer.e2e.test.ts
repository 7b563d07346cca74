import { expect, it } from 'vitest';
import { finiteAnimationsEnded, measureAtRest } from './harness/animations';
import { describeWithSession } from './harness/describeWithSession';
import type { Driver } from './harness/driver';
import { pageOrigin } from './harness/paths';
import { fillSignInForm } from './harness/signInForm';
import { toastShown } from './harness/toasts';

const password = 'long enough secret';

/** Pages of this made-up site are what the space links to; their previews never leave the machine. */
const articleHost = (url: URL) => url.hostname.endsWith('.example.test');

const menuButton = '.map-header .filter-toggle-button';
const title = '.map-header-home-title';
const firstCard = '.resource-card';
const sidebar = '.filters-panel .resource-filter-sidebar';

/**
 * Whether the element is the one a click at each of a few points across it
 * would reach (its left edge, its middle, its right edge, halfway down), or
 * something else lies over it there.
 */
const onTop = (page: Driver, selector: string) =>
  page.evaluate((selector) => {
    const element = document.querySelector(selector);
    if (!element) return `no ${selector}`;
    const box = element.getBoundingClientRect();
    const y = box.top + box.height / 2;
    for (const x of [box.left + 4, box.left + box.width / 2, box.right - 4]) {
      const hit = document.elementFromPoint(x, y);
      if (!hit || !element.contains(hit)) return `${hit?.className || hit?.tagName} at ${Math.round(x)}, ${Math.round(y)}`;
    }
    return true;
  }, selector);

/** Whether a click just inside its top edge and just inside its bottom edge, halfway across, reaches the element. */
const wholeOnTop = (page: Driver, selector: string) =>
  page.evaluate((selector) => {
    const element = document.querySelector(selector);
    if (!element) return `no ${selector}`;
    const box = element.getBoundingClientRect();
    const x = box.left + box.width / 2;
    for (const y of [box.top + 2, box.bottom - 2]) {
      const hit = document.elementFromPoint(x, y);
      if (!hit || !element.contains(hit)) return `${hit?.className || hit?.tagName} at ${Math.round(x)}, ${Math.round(y)}`;
    }
    return true;
  }, selector);

/**
 * An edge of the element once the drawer stands still: a shut drawer is
 * hidden from assistive technology, so the page-wide wait does not see it
 * slide away.
 */
const restingEdge = (page: Driver, selector: string, edge: 'left' | 'right') =>
  measureAtRest(
    page,
    '.filters-panel',
    ({ selector, edge }) => document.querySelector(selector)!.getBoundingClientRect()[edge],
    { selector, edge },
  );

/** The space's gallery at 850 px: the drawer is shut, opens from the menu button and shuts from the overlay. */
async function checkDrawer(page: Driver) {
  await page.setViewportSize({ width: 850, height: 900 });
  await page.locator(firstCard).first().waitFor();
  await page.getByRole('button', { name: 'Filter by All resources, 3 items' }).waitFor({ state: 'attached' });
  await finiteAnimationsEnded(page);

  // Shut: the whole sidebar is off the screen, and the page's own controls take the clicks.
  expect(await restingEdge(page, sidebar, 'right')).toBeLessThanOrEqual(0);
  for (const selector of [firstCard, title, menuButton]) expect(await onTop(page, selector)).toBe(true);

  await page.locator(menuButton).click();
  await page.locator('.filters-panel.filters-open').waitFor({ state: 'attached' });
  await page.locator('.filters-overlay').waitFor();
  await finiteAnimationsEnded(page);
  expect(await restingEdge(page, '.filters-panel', 'left')).toBe(0);
  expect(await onTop(page, sidebar)).toBe(true);
  // The drawer starts where the top bar ends, however many rows the bar takes: its first filter is whole.
  expect(await wholeOnTop(page, '.filters-panel .resource-filter-sidebar-item')).toBe(true);
  // The drawer is as wide as its sidebar, which fills it from its top: no empty band of it over the page.
  const fit = await measureAtRest(page, '.filters-panel', (selector) => {
    const drawer = document.querySelector('.filters-panel')!.getBoundingClientRect();
    const inside = document.querySelector(selector)!.getBoundingClientRect();
    return { width: Math.round(inside.width - drawer.width), top: Math.round(inside.top - drawer.top) };
  }, sidebar);
  expect(fit).toEqual({ width: 0, top: 0 });
  // The overlay dims what lies beside the drawer.
  expect(await onTop(page, firstCard)).not.toBe(true);

  // A filter in the drawer works, then the overlay shuts it.
  await page.getByRole('button', { name: 'Filter by PDFs, 1 items' }).click();
  await expect.poll(() => page.locator(firstCard).count()).toBe(1);
  await page.getByRole('button', { name: 'Filter by All resources, 3 items' }).click();
  await expect.poll(() => page.locator(firstCard).count()).toBe(3);
  await page.locator('.filters-overlay').click();
  await page.locator('.filters-overlay').waitFor({ state: 'hidden' });
  expect(await page.locator('.filters-panel.filters-open').count()).toBe(0);
  await finiteAnimationsEnded(page);
  expect(await restingEdge(page, sidebar, 'right')).toBeLessThanOrEqual(0);
  for (const selector of [firstCard, title, menuButton]) expect(await onTop(page, selector)).toBe(true);

  // Escape shuts it too.
  await page.getByRole('button', { name: 'Show filters' }).click();
  await page.locator('.filters-overlay').waitFor();
  await page.press('Escape');
  await page.locator('.filters-overlay').waitFor({ state: 'hidden' });

  // At 900 px too, the menu button opens the drawer.
  await page.setViewportSize({ width: 900, height: 900 });
  await finiteAnimationsEnded(page);
  for (const selector of [firstCard, title, menuButton]) expect(await onTop(page, selector)).toBe(true);
  await page.locator(menuButton).click();
  await page.locator('.filters-overlay').waitFor();
  await page.locator('.filters-overlay').click();
  await page.locator('.filters-overlay').waitFor({ state: 'hidden' });
}

describeWithSession('the space page from 769 to 900 px', { expectedOutside: articleHost }, (session) => {
  let spaceId = '';
  let token = '';

  it('keeps the filters in a drawer over the gallery for the owner', async () => {
    const page = session.driver;
    const account = await session.standin.signUp('owner@example.test', 'Olive', password);
    const jwt = account.sessionJwt;
    const created = await session.standin.call('POST', '/spaces', jwt, {
      userId: account.user.userId,
      title: 'Narrow reading',
      description: '',
      resources: [
        { title: 'Attention residue', url: 'https://articles.example.test/attention' },
        { title: 'Deep work rituals', url: 'https://articles.example.test/rituals' },
        { title: 'Reading notes', url: 'https://papers.example.test/notes.pdf' },
      ],
    });
    expect(created.status).toBe(201);
    spaceId = created.body.id as string;
    const shared = await session.standin.call('POST', `/spaces/${spaceId}/share`, jwt, {
      sharingSetting: { isPublic: true, sharedUsers: [], sharedTeams: [] },
    });
    expect(shared.status).toBe(200);
    token = (await session.standin.call('GET', `/spaces/${spaceId}`, jwt)).body.publicToken as string;

    await page.goto(`${pageOrigin}/login`);
    await fillSignInForm(page, 'owner@example.test', 'Olive', password);
    await toastShown(page, 'Login successful!');
    await page.waitForNetworkIdle();
    await page.goto(`${pageOrigin}/open-space/${spaceId}`);
    await page.getByRole('button', { name: 'Share' }).waitFor();
    await page.waitForNetworkIdle();
    await checkDrawer(page);
    session.assertNoOutsideTraffic();
  });

  it('keeps the filters in a drawer over the public gallery for a visitor', async () => {
    const page = session.driver;
    await session.leavePage({ signOut: true });
    await page.goto(`${pageOrigin}/public/spaces/${spaceId}?token=${token}`);
    await page.getByRole('heading', { name: 'Narrow reading' }).waitFor();
    await page.waitForNetworkIdle();
    expect(await page.getByRole('button', { name: 'Share' }).count()).toBe(0);
    await checkDrawer(page);
    session.assertNoOutsideTraffic();
  });
});
