import { beforeEach, expect, it } from 'vitest';
import { describeWithSession } from './harness/describeWithSession';
import { poll, type Driver } from './harness/driver';
import { pageOrigin } from './harness/paths';
import { fillSignInForm } from './harness/signInForm';
import { toastShown } from './harness/toasts';

const password = 'long enough secret';

/** The test build's hold on a screen's script (`web/app/routing/screenHolds.ts`). */
const holdScreen = (page: Driver, name: string) =>
  page.evaluate((name) => window.qvTestHooks!.holdScreen(name), name);
const screenHeld = (page: Driver, name: string) =>
  poll(`the page to wait for the ${name}'s script`, async () =>
    (await page.evaluate((name) => window.qvTestHooks!.screenHeld(name), name)) ? true : undefined,
  );
const releaseScreen = (page: Driver, name: string) =>
  page.evaluate((name) => window.qvTestHooks!.releaseScreen(name), name);

/**
 * Presses the button twice in one go, the second press before the page has
 * drawn anything after the first, as a quick double click does; answers
 * whether the button was disabled after it.
 */
const pressTwice = (page: Driver, within: string, text: string) =>
  page.evaluate(
    ({ within, text }) => {
      const button = Array.from(document.querySelectorAll<HTMLButtonElement>(`${within} button`)).find(
        (candidate) => candidate.textContent?.trim() === text || candidate.getAttribute('aria-label') === text,
      );
      if (!button) throw new Error(`no button "${text}" in ${within}`);
      button.click();
      button.click();
      return new Promise<boolean>((resolve) => requestAnimationFrame(() => resolve(button.disabled)));
    },
    { within, text },
  );

/** The links' own content, which the space's page embeds; each request is refused. */
const shownContent = (url: URL) =>
  ['www.youtube.com', 'www.stateof.ai', 'arxiv.org', 'example.com'].includes(url.hostname);

describeWithSession('one press, one change', { testBuild: true, expectedOutside: shownContent }, (session) => {
  let seq = 0;
  let account: { token: string; userId: string; email: string };

  beforeEach(async () => {
    await session.driver.setViewportSize({ width: 1280, height: 850 });
    await session.leavePage({ signOut: true });
    await session.standin.reset();
    const email = `one-change${++seq}@example.test`;
    const signedUp = await session.standin.signUp(email, 'Newcomer', password);
    account = { token: signedUp.sessionJwt, userId: signedUp.user.userId, email };
  });

  async function api<T = unknown>(method: string, path: string, body?: unknown): Promise<T> {
    const answer = await session.standin.call(method, path, account.token, body);
    if (answer.status >= 300) throw new Error(`${method} ${path}: ${answer.status} ${JSON.stringify(answer.body)}`);
    return answer.body as T;
  }

  const spaceTitles = async () =>
    (
      await api<{ data: { title: string }[] }>('GET', `/spaces/user/${account.userId}?viewMode=all&page=1&limit=100`)
    ).data.map((space) => space.title);

  async function signIn(page: Driver) {
    await page.goto(`${pageOrigin}/login`);
    await fillSignInForm(page, account.email, 'Newcomer', password);
    await toastShown(page, 'Login successful!');
    await page.waitForURL(`${pageOrigin}/`);
  }

  /** From the starter picker, two items chosen, "Create Space" pressed while the space page's script is held. */
  async function createWhileTheSpacePageIsHeld(page: Driver) {
    await signIn(page);
    await page.getByText('Ready to Learn? Pick Your Favorites!').waitFor();
    await holdScreen(page, 'space page');
    await page.getByRole('button', { name: /^Add to selection: How to Remember/ }).click();
    await page.getByRole('button', { name: /^Add to selection: The 2024 State of AI Report/ }).click();
    const create = page.getByRole('button', { name: 'Create Space with 2 items' });
    await create.click();
    await page.waitForURL(new RegExp(`^${pageOrigin}/open-space/[^/]+$`));
    await screenHeld(page, 'space page');
  }

  it('shows the space page’s loading state, never home, while its script comes, and makes one space', async () => {
    const page = session.driver;
    await createWhileTheSpacePageIsHeld(page);
    // Home is gone under the new address: no picker to press a second time.
    await page.getByRole('progressbar', { name: 'Loading space' }).waitFor();
    expect(await page.locator('[data-screen="HomePage"]').count()).toBe(0);
    expect(await page.locator('.create-space-button').count()).toBe(0);

    await releaseScreen(page, 'space page');
    await page.locator('[data-screen="SpacePage"]').waitFor();
    await page.getByText('How to Remember Everything You Read').first().waitFor();
    expect(await spaceTitles()).toEqual(['🚀 Examples']);
    session.assertNoOutsideTraffic();
  });

  it('shows a fresh home when "Learning" is chosen while the space page’s script comes', async () => {
    const page = session.driver;
    await createWhileTheSpacePageIsHeld(page);
    await page.getByRole('button', { name: 'Learning', exact: true }).first().click();
    await page.waitForURL(`${pageOrigin}/`);
    // The new space's two resources, not the picker of an account without any.
    await poll('the two new rows', async () =>
      (await page.locator('.learning-item .title').count()) === 2 ? true : undefined,
    );
    expect(await page.getByText('Ready to Learn? Pick Your Favorites!').count()).toBe(0);
    await releaseScreen(page, 'space page');
    expect(await spaceTitles()).toEqual(['🚀 Examples']);
    session.assertNoOutsideTraffic();
  });

  /** The requests the stand-in took with this method and path. */
  const taken = async (method: string, path: string) =>
    (await session.standin.requests()).filter((request) => request.method === method && request.path === path).length;

  async function spaceOf(links: string[]) {
    return api<{ id: string; resources: { id: string; title: string }[] }>('POST', '/spaces', {
      userId: account.userId,
      title: 'Shelf',
      description: '',
      resources: links.map((url, n) => ({ title: `Link ${n + 1}`, url })),
    });
  }

  /** Presses the control twice while its request is held, lets the request go, and answers how often it came. */
  async function pressTwiceWhileHeld(page: Driver, request: { method: string; path: string }, within: string, text: string) {
    const hold = await session.standin.holdNextRequest(request);
    expect(await pressTwice(page, within, text), `"${text}" disabled while its write runs`).toBe(true);
    await hold.reached();
    await hold.release();
  }

  it('saves the space editor’s changes once for two quick presses of "Save"', async () => {
    const page = session.driver;
    const space = await spaceOf(['https://example.com/one']);
    await signIn(page);
    await page.goto(`${pageOrigin}/open-space/${space.id}`);
    await page.getByRole('button', { name: 'Edit' }).click();
    await page.getByRole('heading', { name: 'Edit Space' }).waitFor();
    await page.getByLabel('Title of link 1', { exact: true }).fill('Renamed once');
    await expect.poll(() => page.getByLabel('Title of link 1', { exact: true }).inputValue()).toBe('Renamed once');
    const put = { method: 'PUT', path: `/api/v1/spaces/${space.id}` };
    await pressTwiceWhileHeld(page, put, '.space-header', 'Save');
    await page.getByRole('heading', { name: 'Edit Space' }).waitFor({ state: 'hidden' });
    expect(await taken(put.method, put.path)).toBe(1);
    const saved = await api<{ resources: { title: string }[] }>('GET', `/spaces/${space.id}`);
    expect(saved.resources.map((resource) => resource.title)).toEqual(['Renamed once']);
    session.assertNoOutsideTraffic();
  });

  it('deletes the selected resources once for two quick presses of the bulk "Delete"', async () => {
    const page = session.driver;
    const space = await spaceOf(['https://example.com/keep', 'https://example.com/drop']);
    const drop = space.resources[1]!;
    await signIn(page);
    await page.goto(`${pageOrigin}/open-space/${space.id}`);
    await page.locator('.resource-grid').waitFor();
    await page.getByRole('button', { name: 'Select' }).click();
    await page.locator(`.resource-card[data-resource-id="${drop.id}"] .resource-card-checkbox`).click();
    await page.getByText('1 selected').waitFor();
    await page.getByRole('button', { name: 'Delete' }).first().click();
    await page.getByText('Delete 1 selected resource? This cannot be undone.').waitFor();
    const del = { method: 'DELETE', path: `/api/v1/resources/${drop.id}` };
    await pressTwiceWhileHeld(page, del, '[role="dialog"]', 'Delete');
    await page.getByText('Deleted 1 resource').waitFor();
    expect(await taken(del.method, del.path)).toBe(1);
    const left = await api<{ resources: { title: string }[] }>('GET', `/spaces/${space.id}`);
    expect(left.resources.map((resource) => resource.title)).toEqual(['Link 1']);
    session.assertNoOutsideTraffic();
  });

  it('sets one goal for two quick presses of "Set goal"', async () => {
    const page = session.driver;
    await signIn(page);
    await page.goto(`${pageOrigin}/focus`);
    await page.getByText('No goals yet. Add one above.').waitFor();
    await page.getByPlaceholder('What topic are you focusing on?').fill('Jazz piano');
    await expect.poll(() => page.getByPlaceholder('What topic are you focusing on?').inputValue()).toBe('Jazz piano');
    const post = { method: 'POST', path: '/api/v1/user-memory/goal' };
    await pressTwiceWhileHeld(page, post, '.goal-capture-form', 'Set goal');
    await page.locator('.focus-goal-item--active').waitFor();
    expect(await taken(post.method, post.path)).toBe(1);
    const goals = await api<{ data: unknown[] }>('GET', '/user-memory?type=goal');
    expect(goals.data).toHaveLength(1);
    session.assertNoOutsideTraffic();
  });

  it('sends one invitation for two quick presses of "Add Member"', async () => {
    const page = session.driver;
    await api('POST', '/organization-profile', { orgName: 'Acme' });
    await signIn(page);
    await page.goto(`${pageOrigin}/org-members`);
    await page.getByText('Total Members: 1').waitFor();
    await page.getByRole('button', { name: 'Add Member' }).click();
    const popover = page.locator('.MuiPopover-paper');
    await popover.getByLabel('Email').fill('newt@example.test');
    await expect.poll(() => popover.getByLabel('Email').inputValue()).toBe('newt@example.test');
    const post = { method: 'POST', path: '/api/v1/members' };
    await pressTwiceWhileHeld(page, post, '.MuiPopover-paper', 'Add Member');
    await page.getByText('Total Members: 2').waitFor();
    expect(await taken(post.method, post.path)).toBe(1);
    const members = await api<{ data: { user?: { email?: string }; email?: string }[] }>('GET', '/members/query');
    expect(members.data.filter((member) => JSON.stringify(member).includes('newt@example.test'))).toHaveLength(1);
    session.assertNoOutsideTraffic();
  });
});
