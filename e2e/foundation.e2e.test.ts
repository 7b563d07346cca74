import { beforeEach, expect, it } from 'vitest';
import { pageOrigin } from './harness/paths';
import { describeWithChromiumSession } from './harness/describeWithSession';
import { fillSignInForm } from './harness/signInForm';
import { toastShown } from './harness/toasts';

describeWithChromiumSession('the page foundation', (session) => {
  beforeEach(async () => {
    await session.leavePage({ signOut: true });
    await session.standin.reset();
  });

  async function signIn(email: string, name = 'Reader', password = 'long enough secret') {
    const { page } = session.browser;
    await page.goto(`${pageOrigin}/login`);
    await fillSignInForm(session.driver, email, name, password);
    await toastShown(session.driver, 'Login successful!');
    await page.waitForLoadState('networkidle');
  }

  it('a signed-out deep link goes to the sign-in screen', async () => {
    const { page } = session.browser;
    for (const path of ['/', '/spaces', '/open-space/1/2', '/settings/billing']) {
      await page.goto(`${pageOrigin}${path}`);
      await page.waitForURL(`${pageOrigin}/login`);
    }
    session.assertNoOutsideTraffic();
  });

  it('a stored session skips the sign-in screen and the routes redirect as they should', async () => {
    const { page } = session.browser;
    await signIn('returning@example.test');

    await page.goto(`${pageOrigin}/focus`);
    await page.waitForLoadState('networkidle');
    expect(new URL(page.url()).pathname).toBe('/focus');

    await page.goto(`${pageOrigin}/no/such/page`);
    await page.waitForURL(`${pageOrigin}/`);

    await page.goto(`${pageOrigin}/settings`);
    await page.waitForURL(`${pageOrigin}/settings/general`);
    session.assertNoOutsideTraffic();
  });

  it('every call to the back end carries the bearer token and encodes the e-mail as one segment', async () => {
    const email = 'first+tag/part?x#y@example.test';
    await signIn(email, 'Odd Address');

    const requests = await session.standin.requests();
    const api = requests.filter((r) => r.path.startsWith('/api/v1/'));
    expect(api.length).toBeGreaterThan(0);
    for (const request of api) expect(request, `${request.method} ${request.path}`).toMatchObject({ hadBearer: true });

    const profile = api.find((r) => r.method === 'GET' && r.path.startsWith('/api/v1/users/email/'));
    expect(profile?.path).toBe(`/api/v1/users/email/${encodeURIComponent(email)}`);
    session.assertNoOutsideTraffic();
  });

  it('page views reach analytics', async () => {
    const { page } = session.browser;
    await signIn('counted@example.test');
    await page.goto(`${pageOrigin}/focus`);
    await page.waitForLoadState('networkidle');

    await expect
      .poll(async () => {
        const events = await session.standin.analyticsEvents();
        return events
          .filter((e) => e.event === '$pageview')
          .map((e) => new URL(String((e.properties as Record<string, unknown>)?.$current_url)).pathname);
      })
      .toContain('/focus');
  });

  it('the public space page shows no application header', async () => {
    const { page } = session.browser;
    await page.goto(`${pageOrigin}/public/spaces/some-space?token=abc`);
    await page.waitForLoadState('networkidle');
    expect(new URL(page.url()).pathname).toBe('/public/spaces/some-space');
    expect(await page.locator('.main-layout').count()).toBe(0);
    session.assertNoOutsideTraffic();
  });

  it('the page stays dark under a light colour scheme', async () => {
    const { page } = session.browser;
    await page.emulateMedia({ colorScheme: 'light' });
    await page.goto(`${pageOrigin}/login`);
    await page.waitForLoadState('networkidle');
    const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    const [r, g, b] = (background.match(/\d+/g) ?? []).map(Number);
    expect(r! + g! + b!, background).toBeLessThan(3 * 80);
    await page.emulateMedia({ colorScheme: null });
  });
});
