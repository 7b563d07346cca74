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

describeWithSession('one press, one change', { testBuild: true }, (session) => {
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
});
