import { beforeEach, expect, it } from 'vitest';
import { accessibilityViolations } from './harness/axe';
import { describeWithSession } from './harness/describeWithSession';
import { engine } from './harness/driver';
import { pageOrigin } from './harness/paths';
import { fillSignInForm } from './harness/signInForm';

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
    await page.getByText('Login successful!').waitFor();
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
    await page.getByText('Are you sure you want to update your subscription to the Pro plan?', { exact: false }).waitFor();
    expect({ where: 'plan confirmation', violations: await accessibilityViolations(page) }).toEqual({
      where: 'plan confirmation',
      violations: [],
    });
    await page.getByRole('button', { name: 'Update Plan' }).click();
    await page.getByText('Subscription updated successfully').waitFor();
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
    await dialog.getByRole('button', { name: 'Update Subscription' }).click();
    await page.getByText('Subscription updated successfully').waitFor();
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
      await page.getByText('Login successful!').waitFor();
      await page.goto(`${pageOrigin}/upgrade`);
      await page
        .locator('.pricing-card')
        .nth(1)
        .getByRole('button', { name: 'Update', exact: true })
        .click();
      await page.getByText('The checkout page could not be opened').waitFor();
      expect(await page.url()).toBe(`${pageOrigin}/upgrade`);
      const requests = await session.standin.requests();
      expect(requests.some((r) => r.method === 'POST' && r.path === '/api/v1/billing/checkout')).toBe(true);
    });
  },
);
