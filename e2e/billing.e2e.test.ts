import { beforeEach, expect, it } from 'vitest';
import { accessibilityViolations } from './harness/axe';
import { describeWithSession } from './harness/describeWithSession';
import { engine } from './harness/driver';
import { pageOrigin } from './harness/paths';
import { fillSignInForm } from './harness/signInForm';
import { toastShown, watchToasts } from './harness/toasts';

const password = 'long enough secret';

// The desktop window never leaves the app's origin: there the checkout and
// portal pages open in the system's browser, which these runs do not drive.
const inWindowRedirects = engine === 'chromium';

describeWithSession('billing', {}, (session) => {
  beforeEach(async () => {
    await session.driver.setViewportSize({ width: 1280, height: 900 });
    await session.leavePage({ signOut: true });
    await session.standin.reset();
  });

  async function signIn(email: string) {
    const page = session.driver;
    await page.goto(`${pageOrigin}/login`);
    await fillSignInForm(page, email, 'Payer', password);
    await toastShown(page, 'Login successful!');
    await page.waitForNetworkIdle();
  }

  /** Subscribes the account through the stand-in's own checkout, as its page would. */
  async function subscribe(email: string, priceId: string, additionalUserCount = 0) {
    const { sessionJwt } = await session.standin.signUp(email, 'Payer', password);
    const checkout = await session.standin.call('POST', '/billing/checkout', sessionJwt, {
      priceId,
      additionalUserCount,
    });
    const id = new URL(checkout.body.data.url).searchParams.get('session') ?? '';
    const done = await fetch(`${session.standin.origin}/fake-checkout/complete`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: `session=${id}`,
      redirect: 'manual',
    });
    expect(done.status).toBe(200);
    return sessionJwt;
  }

  /** Completes a checkout of the stand-in as its page's "Complete payment" would. */
  async function completeCheckout(url: string) {
    const id = new URL(url).searchParams.get('session') ?? '';
    const done = await fetch(`${session.standin.origin}/fake-checkout/complete`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: `session=${id}`,
      redirect: 'manual',
    });
    expect(done.status).toBe(200);
  }

  const checkoutsAsked = async () =>
    (await session.standin.requests()).filter((r) => r.method === 'POST' && r.path === '/api/v1/billing/checkout')
      .length;

  async function subscription(jwt: string) {
    return (await session.standin.call('GET', '/billing/subscription', jwt)).body.data.subscription;
  }

  // The stand-in lists its plans as Hobby, Pro and Team.
  const card = (name: 'Hobby' | 'Pro' | 'Team') =>
    session.driver.locator('.pricing-card').nth(['Hobby', 'Pro', 'Team'].indexOf(name));
  const planButton = (name: 'Hobby' | 'Pro' | 'Team', text: string) =>
    card(name).getByRole('button', { name: text, exact: true });

  /** Waits until the billing card shows `count` active users. */
  const activeUsers = (count: string) =>
    session.driver.waitForFunction(
      (expected) => document.querySelector('.stats-value')?.textContent === expected,
      count,
    );

  it.skipIf(!inWindowRedirects)(
    'Hobby to Pro goes through the stand-in checkout with the Pro price and comes back subscribed',
    async () => {
      const page = session.driver;
      await signIn('hobby@example.test');
      await page.goto(`${pageOrigin}/upgrade`);
      await planButton('Pro', 'Update').click();
      await page.waitForURL(/\/fake-checkout\?session=/);
      expect(await page.locator('#price').textContent()).toBe('price_pro_monthly');
      await page.getByRole('button', { name: 'Complete payment' }).click();
      // The stand-in's page ends on its own; the browser goes back by hand.
      await page.getByText('You can return to the app.').waitFor();
      await page.goto(`${pageOrigin}/upgrade`);
      await planButton('Pro', 'Current').waitFor();
      const { sessionJwt } = await session.standin.signUp('hobby@example.test', 'Payer', password);
      expect(await subscription(sessionJwt)).toMatchObject({ priceId: 'price_pro_monthly', status: 'active' });
      session.assertNoOutsideTraffic();
    },
  );

  it.skipIf(!inWindowRedirects)('a cancelled checkout comes back without a subscription', async () => {
    const page = session.driver;
    await signIn('undecided@example.test');
    await page.goto(`${pageOrigin}/upgrade`);
    await planButton('Team', 'Update').click();
    await page.waitForURL(/\/fake-checkout\?session=/);
    await page.getByRole('button', { name: 'Cancel', exact: true }).click();
    await page.getByText('You can return to the app.').waitFor();
    await page.goto(`${pageOrigin}/upgrade`);
    await planButton('Team', 'Update').waitFor();
    const { sessionJwt } = await session.standin.signUp('undecided@example.test', 'Payer', password);
    expect(await subscription(sessionJwt)).toBeNull();
  });

  it('a subscription whose plan has a field of the wrong kind shows the billing page\'s own error', async () => {
    const page = session.driver;
    await signIn('malformed@example.test');
    await session.standin.failRoute({
      method: 'GET',
      path: '/api/v1/billing/subscription',
      status: 200,
      body: {
        success: true,
        data: {
          subscription: {
            id: 'sub_1',
            priceId: 'price_team_monthly',
            status: 'active',
            userSeats: 4,
            plan: { name: 'Team', userLimit: 4, monthly_price: { amount: { value: 40 }, priceId: 'price_team_monthly' } },
          },
          usage: null,
        },
      },
      count: -1,
    });
    await page.goto(`${pageOrigin}/settings/billing`);
    await page.getByText('Failed to load billing information: The subscription answer is not a subscription').waitFor();
    expect(await page.getByRole('button', { name: 'Retry' }).count()).toBe(1);
    expect(await page.getByText('Unexpected Application Error', { exact: false }).count()).toBe(0);
    expect(await page.getByText('Something went wrong').count()).toBe(0);
    session.assertNoOutsideTraffic();
  });

  it('a failed subscription read starts no checkout, from a discount address or a plan card', async () => {
    const page = session.driver;
    await signIn('unread@example.test');
    await session.standin.failRoute({ method: 'GET', path: '/api/v1/billing/subscription', status: 503, count: 100 });
    await page.goto(`${pageOrigin}/upgrade?discount=FIRSTYEAR50`);
    await page.getByRole('alert').waitFor();
    expect(await page.getByRole('alert').textContent()).toContain('Failed to load pricing plans. Please try again.');
    await page.getByRole('button', { name: 'Retry' }).waitFor();
    await planButton('Pro', 'Update').waitFor();
    await page.waitForNetworkIdle();
    expect(await planButton('Pro', 'Update').evaluate((button) => (button as HTMLButtonElement).disabled)).toBe(true);
    expect(await planButton('Team', 'Update').evaluate((button) => (button as HTMLButtonElement).disabled)).toBe(true);
    expect(await page.url()).toBe(`${pageOrigin}/upgrade?discount=FIRSTYEAR50`);
    const requests = await session.standin.requests();
    expect(requests.some((r) => r.method === 'GET' && r.path === '/api/v1/billing/subscription')).toBe(true);
    expect(await checkoutsAsked()).toBe(0);
    session.assertNoOutsideTraffic();
  });

  it.skipIf(!inWindowRedirects)('Back from a discount checkout comes to the plans without a second checkout', async () => {
    const page = session.driver;
    await signIn('discount@example.test');
    await page.goto(`${pageOrigin}/upgrade?discount=FIRSTYEAR50`);
    await page.waitForURL(/\/fake-checkout\?session=/);
    expect(await page.locator('#promo').textContent()).toBe('FIRSTYEAR50');
    await page.evaluate(() => history.back());
    await page.waitForURL(`${pageOrigin}/upgrade`);
    await planButton('Pro', 'Update').waitFor();
    await page.waitForNetworkIdle();
    expect(await page.url()).toBe(`${pageOrigin}/upgrade`);
    expect(await checkoutsAsked()).toBe(1);
    session.assertNoOutsideTraffic();
  });

  it.skipIf(inWindowRedirects)(
    'in the desktop window, a checkout continues in the browser and the window shows the new plan',
    async () => {
      const page = session.driver;
      await signIn('window@example.test');
      await page.goto(`${pageOrigin}/upgrade`);
      await planButton('Pro', 'Update').waitFor();
      // The system's browser that the host hands the checkout to is not
      // driven here: the test reads the checkout's address from the
      // window's own request and completes the stand-in's page itself.
      await page.evaluate(() => {
        const scope = window as unknown as { qvCheckoutPages: string[] };
        scope.qvCheckoutPages = [];
        const open = XMLHttpRequest.prototype.open;
        XMLHttpRequest.prototype.open = function (this: XMLHttpRequest, ...args: unknown[]) {
          if (String(args[1]).endsWith('/billing/checkout')) {
            this.addEventListener('load', () => {
              const url = (JSON.parse(this.responseText) as { data?: { url?: string } }).data?.url;
              if (url) scope.qvCheckoutPages.push(url);
            });
          }
          return (open as (...a: unknown[]) => void).apply(this, args);
        } as typeof XMLHttpRequest.prototype.open;
      });
      await planButton('Pro', 'Update').click();
      await page.locator('.browser-handoff').waitFor();
      expect(await page.locator('.browser-handoff').textContent()).toContain('The payment continues in your browser.');
      expect(await page.url()).toBe(`${pageOrigin}/upgrade`);
      const opened = await page.evaluate(() => (window as unknown as { qvCheckoutPages: string[] }).qvCheckoutPages);
      expect(opened).toHaveLength(1);
      expect(opened[0]).toMatch(/\/fake-checkout\?session=/);
      await completeCheckout(opened[0]!);
      // The user comes back to the window.
      await page.evaluate(() => window.dispatchEvent(new Event('focus')));
      await planButton('Pro', 'Current').waitFor();
      await page.locator('.browser-handoff').waitFor({ state: 'hidden' });
      session.assertNoOutsideTraffic();
    },
  );

  it('Team moves to Pro after the update confirmation', async () => {
    const page = session.driver;
    const jwt = await subscribe('team@example.test', 'price_team_monthly');
    await signIn('team@example.test');
    await page.goto(`${pageOrigin}/`);
    await page.getByRole('button', { name: 'Account settings' }).click();
    await page.getByRole('menuitem', { name: 'View Plans' }).click();
    await page.waitForURL(`${pageOrigin}/upgrade`);
    await page.getByRole('menu').waitFor({ state: 'hidden' });
    await planButton('Team', 'Current').waitFor();
    expect({ where: 'pricing', violations: await accessibilityViolations(page) }).toEqual({
      where: 'pricing',
      violations: [],
    });
    await planButton('Pro', 'Update').click();
    await page
      .getByRole('dialog', { name: 'Update Subscription' })
      .getByText('Are you sure you want to update your subscription to the Pro plan?', { exact: false })
      .waitFor();
    expect({ where: 'plan confirmation', violations: await accessibilityViolations(page) }).toEqual({
      where: 'plan confirmation',
      violations: [],
    });
    await watchToasts(page);
    await page.getByRole('button', { name: 'Update Plan' }).click();
    await toastShown(page, 'Subscription updated successfully');
    await planButton('Pro', 'Current').waitFor();
    expect(await subscription(jwt)).toMatchObject({ priceId: 'price_pro_monthly', userSeats: 1 });
    session.assertNoOutsideTraffic();
  });

  it('the settings reach billing and members from the window, and the seats change', async () => {
    const page = session.driver;
    const jwt = await subscribe('seats@example.test', 'price_team_yearly', 1);
    await signIn('seats@example.test');
    await page.goto(`${pageOrigin}/`);
    await page.getByRole('button', { name: 'Account settings' }).click();
    await page.getByRole('menuitem', { name: 'Settings' }).click();
    await page.waitForURL(`${pageOrigin}/settings/general`);
    await page.getByRole('menu').waitFor({ state: 'hidden' });
    await page.getByRole('heading', { name: 'General Information' }).waitFor();
    await page.getByText('seats@example.test').waitFor();
    expect({ where: 'general', violations: await accessibilityViolations(page) }).toEqual({
      where: 'general',
      violations: [],
    });
    await page.getByRole('button', { name: 'Billing', exact: true }).click();
    await page.waitForURL(`${pageOrigin}/settings/billing`);
    await page.getByText('Total User Seats (4)').waitFor();
    await activeUsers('5');
    expect({ where: 'billing', violations: await accessibilityViolations(page) }).toEqual({
      where: 'billing',
      violations: [],
    });

    await page.getByRole('button', { name: 'Update Seats' }).click();
    const dialog = page.getByRole('dialog', { name: 'Update Extra Seats' });
    await dialog.waitFor();
    await dialog.getByText('$400 / year', { exact: false }).waitFor();
    expect({ where: 'seats dialog', violations: await accessibilityViolations(page) }).toEqual({
      where: 'seats dialog',
      violations: [],
    });
    await dialog.getByRole('button', { name: 'Add a seat' }).click();
    await watchToasts(page);
    await dialog.getByRole('button', { name: 'Update Subscription' }).click();
    await toastShown(page, 'Subscription updated successfully');
    await activeUsers('6');
    expect(await subscription(jwt)).toMatchObject({ priceId: 'price_team_yearly', userSeats: 6 });

    await page.getByRole('button', { name: 'Members', exact: true }).click();
    await page.waitForURL(`${pageOrigin}/settings/org-members`);
    await page.waitForFunction(
      () => document.querySelector('.settings-nav-item[aria-current="page"]')?.textContent === 'Members',
      undefined,
    );
    await page.locator('.settings-content .contact-us-container').waitFor();
    session.assertNoOutsideTraffic();
  });

  it.skipIf(!inWindowRedirects)('the billing portal opens and the billing settings show again', async () => {
    const page = session.driver;
    await subscribe('portal@example.test', 'price_pro_yearly');
    await signIn('portal@example.test');
    await page.goto(`${pageOrigin}/settings/billing`);
    await page.getByRole('button', { name: 'Manage Subscription' }).click();
    await page.waitForURL(/\/fake-portal\?session=/);
    expect(await page.locator('#plan').textContent()).toBe('Pro');
    await page.getByText('you can return to the app', { exact: false }).waitFor();
    await page.goto(`${pageOrigin}/settings/billing`);
    await page.getByRole('button', { name: 'Manage Subscription' }).waitFor();
  });
});

// A stand-in that hands out checkout pages under another origin than the
// page's configured services address: the page must not follow them.
describeWithSession(
  'billing with a foreign checkout address',
  { extraArgs: ['--public-origin', 'http://localhost:8790'] },
  (session) => {
    it('refuses a checkout address that is not https of the provider nor the stand-in', async () => {
      const page = session.driver;
      await page.goto(`${pageOrigin}/login`);
      await fillSignInForm(page, 'guarded@example.test', 'Payer', password);
      await toastShown(page, 'Login successful!');
      await page.goto(`${pageOrigin}/upgrade`);
      await watchToasts(page);
      await page
        .locator('.pricing-card')
        .nth(1)
        .getByRole('button', { name: 'Update', exact: true })
        .click();
      await toastShown(page, 'The checkout page could not be opened');
      expect(await page.url()).toBe(`${pageOrigin}/upgrade`);
      const requests = await session.standin.requests();
      expect(requests.some((r) => r.method === 'POST' && r.path === '/api/v1/billing/checkout')).toBe(true);
    });
  },
);

// The desktop window on a machine whose opener finds no browser: the
// system's opener that the program starts exits with status 4, as
// xdg-open does when no method of opening is available.
if (engine === 'webkit') {
  describeWithSession('billing in a desktop window without a browser', { failingOpener: 4 }, (session) => {
    it('a checkout the opener could not hand to a browser shows the error and the address', async () => {
      const page = session.driver;
      await page.goto(`${pageOrigin}/login`);
      await fillSignInForm(page, 'stranded@example.test', 'Payer', password);
      await toastShown(page, 'Login successful!');
      await page.goto(`${pageOrigin}/upgrade`);
      const update = page.locator('.pricing-card').nth(1).getByRole('button', { name: 'Update', exact: true });
      await update.waitFor();
      await update.click();
      const failure = page.locator('.browser-handoff-failed');
      await failure.waitFor();
      expect(await failure.textContent()).toContain(
        'The browser could not be opened: xdg-open exited with status 4',
      );
      expect(await page.locator('.open-failure-address input').inputValue()).toMatch(
        /\/fake-checkout\?session=/,
      );
      expect(await page.locator('.open-failure-address input').getAttribute('readonly')).not.toBeNull();
      expect(await page.getByText('The payment continues in your browser.', { exact: false }).count()).toBe(0);
      expect(await page.url()).toBe(`${pageOrigin}/upgrade`);
      session.assertNoOutsideTraffic();
    });
  });
}
