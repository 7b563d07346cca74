import { expect, it } from 'vitest';
import { accessibilityViolations } from './harness/axe';
import { finiteAnimationsEnded, measureAtRest } from './harness/animations';
import { describeWithSession } from './harness/describeWithSession';
import type { Driver } from './harness/driver';
import { pageOrigin } from './harness/paths';
import { fillSignInForm } from './harness/signInForm';

const password = 'long enough secret';

/**
 * The controls that Tab reaches, in order, from the start of the page until
 * focus has come round twice (a message still settling can be passed over
 * on one round): each as its role-like tag and its text or label.
 */
async function tabbedControls(page: Driver, limit = 40): Promise<string[]> {
  await page.evaluate(() => {
    (document.activeElement as HTMLElement | null)?.blur();
    window.getSelection()?.removeAllRanges();
  });
  const seen: string[] = [];
  let rounds = 0;
  for (let step = 0; step < limit; step += 1) {
    await page.press('Tab');
    const name = await page.evaluate(() => {
      const element = document.activeElement as HTMLElement | null;
      if (!element || element === document.body) return '';
      const label =
        element.getAttribute('aria-label') ?? element.getAttribute('title') ?? element.textContent ?? '';
      return `${element.tagName.toLowerCase()}:${label.trim()}`;
    });
    if (name !== '' && seen[0] === name) {
      rounds += 1;
      if (rounds === 2) break;
    }
    if (name !== '' && !seen.includes(name)) seen.push(name);
  }
  return seen;
}

/** Every enabled control the page shows, named as `tabbedControls` names them. */
async function shownControls(page: Driver): Promise<string[]> {
  return page.evaluate(() =>
    Array.from(document.querySelectorAll<HTMLElement>('button, textarea, input, a[href]'))
      .filter((element) => !(element as HTMLButtonElement).disabled && element.getClientRects().length > 0)
      .map((element) => {
        const label =
          element.getAttribute('aria-label') ?? element.getAttribute('title') ?? element.textContent ?? '';
        return `${element.tagName.toLowerCase()}:${label.trim()}`;
      }),
  );
}

async function expectKeyboardReachesEverything(page: Driver) {
  const shown = await shownControls(page);
  const reached = await tabbedControls(page, shown.length * 3 + 10);
  expect(reached).toEqual(expect.arrayContaining(shown));
}

async function expectNoViolations(page: Driver, where: string) {
  // Colours are judged on the conversation as it stands: the assistant is
  // not typing, and every message has slid in to its full opacity. A quiet
  // network is not that state, and the demo's frame (another origin, which
  // Chromium may load in a process of its own) can keep the network from
  // ever counting as quiet.
  await page.waitForFunction(
    () =>
      document.querySelector('.onboarding-chatbot .message.typing') === null &&
      Array.from(document.querySelectorAll('.onboarding-chatbot .message')).every(
        (message) => getComputedStyle(message).opacity === '1',
      ),
    undefined,
  );
  expect({ where, violations: await accessibilityViolations(page) }).toEqual({ where, violations: [] });
}

async function signUp(page: Driver, email: string, name: string) {
  await page.goto(`${pageOrigin}/login`);
  await page.evaluate(() => localStorage.clear());
  await page.goto(`${pageOrigin}/login`);
  expect(await fillSignInForm(page, email, name, password)).toBe(true);
  await page.waitForURL(`${pageOrigin}/onboarding`);
}

/** Calls the stand-in's API as an account, as another device of that user would. */
async function call(origin: string, token: string, method: string, path: string, body?: unknown) {
  const response = await fetch(`${origin}/api/v1${path}`, {
    method,
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${await response.text()}`);
  return (await response.json()) as { data?: unknown };
}

describeWithSession('onboarding', {}, (session) => {
  it('a new account goes through the personal demo and the plans to home on Hobby', async () => {
    const page = session.driver;
    await signUp(page, 'first-timer@example.test', 'First Timer');
    await page.getByRole('button', { name: /For Personal Use/ }).waitFor();
    await page.getByRole('button', { name: /For My Organization/ }).waitFor();
    await expectNoViolations(page, 'welcome');
    await expectKeyboardReachesEverything(page);

    await page.getByRole('button', { name: /For Personal Use/ }).click();
    const demo = page.locator('iframe[title="Adding Links and Adding Playlist"]');
    await demo.waitFor();
    expect(await demo.getAttribute('sandbox')).not.toMatch(/allow-top-navigation|escape-sandbox/);
    expect(await demo.getAttribute('src')).toMatch(/^http:\/\/127\.0\.0\.1:8790\/guides\//);
    await expectNoViolations(page, 'demo');
    await expectKeyboardReachesEverything(page);

    await page.getByRole('button', { name: 'Continue' }).click();
    await page.getByText('✨ Choose your personal plan:').waitFor();
    const hobby = page.locator('.pricing-card').first();
    await hobby.getByRole('button', { name: 'Get Started' }).waitFor();
    expect(await page.locator('.pricing-card h3').count()).toBe(2);
    await expectNoViolations(page, 'plans');
    await expectKeyboardReachesEverything(page);

    expect(await hobby.locator('h3').textContent()).toBe('Hobby');
    await hobby.getByRole('button', { name: 'Get Started' }).click();
    await page.waitForURL(`${pageOrigin}/`);
    const requests = await session.standin.requests();
    expect(requests.some((r) => r.method === 'GET' && r.path === '/api/v1/billing/plans')).toBe(true);
    expect(requests.some((r) => r.path === '/api/v1/billing/checkout')).toBe(false);
    session.assertNoOutsideTraffic();
  });

  it('an organization made in onboarding refuses a blank name and then shows its owner among the members', async () => {
    const page = session.driver;
    await session.leavePage({ signOut: true });
    await signUp(page, 'founder@example.test', 'Founder');
    await page.getByRole('button', { name: /For My Organization/ }).click();
    const nameBox = page.getByRole('textbox', { name: 'Organization name' });
    await nameBox.waitFor();

    await nameBox.fill('   ');
    await page.press('Enter');
    await page.getByText('Organization name must not be empty').waitFor();
    await nameBox.waitFor();
    await expectNoViolations(page, 'name box');
    await expectKeyboardReachesEverything(page);

    await nameBox.fill('Founders Guild');
    await page.getByRole('button', { name: 'Send message' }).click();
    await page.getByText('🏢 Choose your organization plan:').waitFor();
    await page.locator('.pricing-card h3').first().waitFor();
    expect(await page.locator('.pricing-card h3').textContent()).toBe('Team');

    // From the window's own navigation: home, the account menu, Settings, Members.
    await page.getByRole('button', { name: 'Skip Demo' }).click();
    await page.waitForURL(`${pageOrigin}/`);
    await page.getByRole('button', { name: 'Account settings' }).click();
    await page.getByRole('menuitem', { name: 'Settings' }).click();
    await page.waitForURL(`${pageOrigin}/settings/general`);
    await page.getByRole('menu').waitFor({ state: 'hidden' });
    await page.getByRole('button', { name: 'Members', exact: true }).click();
    await page.waitForURL(`${pageOrigin}/settings/org-members`);
    await page.getByText('founder@example.test', { exact: true }).waitFor();
    await page.getByText('Total Members: 1').waitFor();
    expect(await page.getByText('No members found.').count()).toBe(0);
    await page.getByRole('button', { name: /Add Member/ }).waitFor();
    session.assertNoOutsideTraffic();
  });

  it('a member of an organization joins it and is offered the organization plans', async () => {
    const page = session.driver;
    const { standin } = session;
    const owner = await standin.signUp('keeper@example.test', 'Keeper', password);
    await call(standin.origin, owner.sessionJwt, 'POST', '/organization-profile', { orgName: 'Acme <b>Guild</b>' });
    const invited = await call(standin.origin, owner.sessionJwt, 'POST', '/members', {
      email: 'joiner@example.test',
      orgRoles: ['member'],
      invitedBy: 'Keeper',
    });
    const joiner = await standin.signUp('joiner@example.test', 'Joiner', password);
    await call(standin.origin, joiner.sessionJwt, 'POST', `/members/invitations/${(invited.data as { id: string }).id}/accept`, {});

    await session.leavePage({ signOut: true });
    await page.goto(`${pageOrigin}/login`);
    await fillSignInForm(page, 'joiner@example.test', 'Joiner', password);
    await page.waitForURL(`${pageOrigin}/`);
    await page.goto(`${pageOrigin}/onboarding`);
    const join = page.getByRole('button', { name: 'Join Organization: Acme <b>Guild</b>' });
    await join.waitFor();
    await expectNoViolations(page, 'join welcome');
    await join.click();
    await page.getByText('Welcome back to Acme <b>Guild</b>! 🎉').waitFor();
    await page.getByText('🏢 Choose your organization plan:').waitFor();
    await page.locator('.pricing-card h3').first().waitFor();
    expect(await page.locator('.pricing-card h3').textContent()).toBe('Team');
    expect(await page.locator('.onboarding-chatbot b').count()).toBe(0);
    session.assertNoOutsideTraffic();
  });
  it('a hovered plan card rises above its neighbours, every card being popular, at 1000 and 1440 px', async () => {
    const page = session.driver;
    await session.leavePage({ signOut: true });
    await signUp(page, 'hoverer@example.test', 'Hoverer');
    await page.getByRole('button', { name: /For Personal Use/ }).click();
    await page.getByRole('button', { name: 'Continue' }).click();
    await page.getByText('✨ Choose your personal plan:').waitFor();
    await page.locator('.pricing-card').nth(1).waitFor();
    for (const width of [1000, 1440]) {
      await page.setViewportSize({ width, height: 900 });
      // The card is pointed at where it rests, not on its way in.
      const box = await measureAtRest(page, '.pricing-card', () => {
        const rect = document.querySelector('.pricing-card')!.getBoundingClientRect();
        return { x: rect.x, y: rect.y, width: rect.width, height: rect.height };
      });
      await page.mouse([{ move: { x: box.x + box.width / 2, y: box.y + box.height / 2 } }]);
      await finiteAnimationsEnded(page);
      // Along its right edge, next to the card beside it, the hovered card is what a click hits.
      const covered = await page.evaluate(() => {
        const hobby = document.querySelector('.pricing-card')!;
        const rect = hobby.getBoundingClientRect();
        const misses: number[] = [];
        for (let y = rect.top + 24; y < rect.bottom - 24; y += 16) {
          const hit = document.elementFromPoint(rect.right - 2, y);
          if (!hit || !hobby.contains(hit)) misses.push(Math.round(y));
        }
        return { hovered: hobby.matches(':hover'), misses };
      });
      expect(covered, `at ${width} px`).toEqual({ hovered: true, misses: [] });
    }
  });
});
