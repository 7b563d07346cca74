import { beforeEach, expect, it } from 'vitest';
import { accessibilityViolations } from './harness/axe';
import { describeWithSession } from './harness/describeWithSession';
import { poll, type Driver } from './harness/driver';
import { pageOrigin } from './harness/paths';
import { fillSignInForm } from './harness/signInForm';
import { toastShown } from './harness/toasts';

const password = 'long enough secret';

describeWithSession('the home page', {}, (session) => {
  let seq = 0;
  let account: { token: string; userId: string; email: string };

  beforeEach(async () => {
    const page = session.driver;
    await page.setViewportSize({ width: 1400, height: 900 });
    await session.leavePage({ signOut: true });
    await session.standin.reset();
    const email = `learner${++seq}@example.test`;
    const signedUp = await session.standin.signUp(email, 'Learner', password);
    account = { token: signedUp.sessionJwt, userId: signedUp.user.userId, email };
  });

  async function api<T = unknown>(method: string, path: string, body?: unknown): Promise<T> {
    const answer = await session.standin.call(method, path, account.token, body);
    if (answer.status >= 300) throw new Error(`${method} ${path}: ${answer.status} ${JSON.stringify(answer.body)}`);
    return answer.body as T;
  }

  /** Two spaces of six resources each, saved one at a time: "Saved 1" is the oldest, "Saved 12" the newest. */
  async function saveTwelve() {
    for (const [title, from] of [
      ['First shelf', 1],
      ['Second shelf', 7],
    ] as const) {
      const link = (n: number) => ({ title: `Saved ${n}`, url: `https://example.com/saved/${n}` });
      const space = await api<{ id: string }>('POST', '/spaces', {
        userId: account.userId,
        title,
        description: '',
        resources: [link(from)],
      });
      for (let n = from + 1; n < from + 6; n++)
        await api('PUT', `/spaces/${space.id}/links`, { resources: [link(n)], addMode: 'individual' });
    }
  }

  /** Signs in through the form; answers the sequence number the stand-in had reached before "Continue". */
  async function signIn(page: Driver): Promise<number> {
    await page.goto(`${pageOrigin}/login`);
    await page.getByRole('button', { name: 'Continue' }).waitFor();
    const before = Math.max(0, ...(await session.standin.requests()).map((request) => request.seq));
    await fillSignInForm(page, account.email, 'Learner', password);
    await toastShown(page, 'Login successful!');
    return before;
  }

  const rowTitles = (page: Driver) =>
    page.evaluate(() =>
      Array.from(document.querySelectorAll('.learning-item .title')).map((title) => title.textContent),
    );

  it('shows the ten newest resources from the stand-in, shuffles them on request and opens a row’s resource', async () => {
    const page = session.driver;
    await saveTwelve();
    const since = await signIn(page);
    await page.waitForURL(`${pageOrigin}/`);
    await poll('ten rows', async () => ((await rowTitles(page)).length === 10 ? true : undefined));
    expect(await rowTitles(page)).toEqual([12, 11, 10, 9, 8, 7, 6, 5, 4, 3].map((n) => `Saved ${n}`));
    await page.getByText('No learning progress yet').first().waitFor();
    const today = page.locator('.metric-card').first();
    await poll('the figures of today', async () =>
      (await today.locator('.metric-value').textContent()) === '12' ? true : undefined,
    );

    // The session of the sign-in needed no restoring: the home asked for its data and the profile only.
    const afterSignIn = (await session.standin.requests()).filter((request) => request.seq > since);
    expect(afterSignIn.filter((request) => ['/auth/refresh', '/auth/me'].includes(request.path))).toEqual([]);
    const metrics = afterSignIn.find((request) => request.path === '/api/v1/resources/metrics');
    expect(metrics?.query).toMatchObject({ duration: '7' });
    expect(metrics?.query.selectedDate).toMatch(/^\d{4}-\d{2}-\d{2}$/);
    // One request for one set of figures, none given up and sent again.
    expect(afterSignIn.filter((request) => request.path === '/api/v1/resources/metrics')).toHaveLength(1);

    await page.getByRole('button', { name: 'Shuffle' }).click();
    await poll('a shuffled list request', async () =>
      (await session.standin.requests()).some(
        (request) => request.path === '/api/v1/resources/recent' && request.query.shuffle === 'true',
      )
        ? true
        : undefined,
    );
    await page.getByRole('button', { name: 'Shuffle' }).waitFor();
    await poll('the shuffle to end', async () =>
      (await page.getByText('Shuffling...').count()) === 0 ? true : undefined,
    );
    const shuffled = await rowTitles(page);
    expect(shuffled).toHaveLength(10);
    const numbers = shuffled.map((title) => Number(title?.replace('Saved ', '')));
    expect(numbers).toEqual([...numbers].sort((a, b) => b - a));

    const spaces = await api<{ data: { id: string; title: string; resources: { id: string; title: string }[] }[] }>(
      'GET',
      `/spaces/user/${account.userId}?viewMode=all&page=1&limit=100`,
    );
    const target = shuffled[0]!;
    const space = spaces.data.find((candidate) => candidate.resources.some((r) => r.title === target))!;
    const resource = space.resources.find((r) => r.title === target)!;
    await page.getByText(target, { exact: true }).click();
    await page.waitForURL(`${pageOrigin}/open-space/${space.id}/${resource.id}`);
    session.assertNoOutsideTraffic();
  });

  it('asks for each list once in one load of the home, signed in or restored', async () => {
    const page = session.driver;
    await saveTwelve();
    const perPath = async (since: number) => {
      await session.standin.waitForQuiet();
      const counts: Record<string, number> = {};
      // The reads: events and other writes may well be several.
      for (const request of await session.standin.requests())
        if (request.seq > since && request.method === 'GET') counts[`${request.method} ${request.path}`] = (counts[`${request.method} ${request.path}`] ?? 0) + 1;
      return counts;
    };
    const since = await signIn(page);
    await poll('ten rows', async () => ((await rowTitles(page)).length === 10 ? true : undefined));
    const signedIn = await perPath(since);
    expect(signedIn).toMatchObject({ [`GET /api/v1/spaces/user/${account.userId}`]: 1 });
    expect(Object.entries(signedIn).filter(([, count]) => count > 1)).toEqual([]);

    // A new page of the same session restores it, then loads the profile and the home.
    const beforeReload = Math.max(0, ...(await session.standin.requests()).map((request) => request.seq));
    await page.goto(`${pageOrigin}/`);
    await poll('ten rows', async () => ((await rowTitles(page)).length === 10 ? true : undefined));
    const restored = await perPath(beforeReload);
    expect(restored).toMatchObject({
      [`GET /api/v1/users/email/${encodeURIComponent(account.email)}`]: 1,
      [`GET /api/v1/spaces/user/${account.userId}`]: 1,
    });
    expect(Object.entries(restored).filter(([, count]) => count > 1)).toEqual([]);
    session.assertNoOutsideTraffic();
  });

  it('gives a user without resources the starter picker, whose space "🚀 Examples" opens at once', async () => {
    const page = session.driver;
    await signIn(page);
    await page.waitForURL(`${pageOrigin}/`);
    await page.getByText('Ready to Learn? Pick Your Favorites!').waitFor();
    expect(await page.locator('.leaderboard-columns').count()).toBe(0);

    await page.getByRole('button', { name: /^Add to selection: How to Remember/ }).click();
    await page.getByRole('button', { name: /^Add to selection: The 2024 State of AI Report/ }).click();
    await page.getByRole('button', { name: 'Create Space with 2 items' }).waitFor();
    expect({ where: 'starter picker', violations: await accessibilityViolations(page) }).toEqual({
      where: 'starter picker',
      violations: [],
    });
    await page.getByRole('button', { name: 'Create Space with 2 items' }).click();
    await page.waitForURL(new RegExp(`^${pageOrigin}/open-space/[^/]+$`));

    const spaceId = new URL(await page.url()).pathname.split('/')[2]!;
    const space = await api<{ title: string; description: string; resources: { title: string }[] }>(
      'GET',
      `/spaces/${spaceId}`,
    );
    expect(space.title).toBe('🚀 Examples');
    expect(space.description).toBe('Curated resources to kickstart my learning');
    expect(space.resources.map((r) => r.title)).toEqual([
      'The 2024 State of AI Report',
      'How to Remember Everything You Read',
    ]);
    session.assertNoOutsideTraffic();
  });

  it('is reached from the header’s navigation and has no serious or critical accessibility violation', async () => {
    const page = session.driver;
    await saveTwelve();
    await signIn(page);
    await page.getByRole('button', { name: 'Spaces', exact: true }).first().click();
    await page.waitForURL(`${pageOrigin}/spaces`);
    await page.getByRole('button', { name: 'Learning', exact: true }).first().click();
    await page.waitForURL(`${pageOrigin}/`);
    await poll('ten rows', async () => ((await rowTitles(page)).length === 10 ? true : undefined));

    // Every control of the panel takes the keyboard's focus in turn.
    await page.getByRole('button', { name: /^Period: / }).waitFor();
    const reached = new Set<string>();
    for (let step = 0; step < 60 && reached.size < 3; step++) {
      await page.press('Tab');
      const focused = await page.evaluate(() => {
        const element = document.activeElement;
        if (element?.matches('.time-period-dropdown')) return 'period';
        if (element?.matches('.shuffle-button')) return 'shuffle';
        if (element?.matches('.learning-item')) return 'row';
        return '';
      });
      if (focused) reached.add(focused);
    }
    expect([...reached].sort()).toEqual(['period', 'row', 'shuffle']);

    await page.waitForNetworkIdle();
    expect(await accessibilityViolations(page)).toEqual([]);
    session.assertNoOutsideTraffic();
  });

  it('at 700 px lets the keyboard reach and scroll the sideways row of figures, and has no serious accessibility violation', async () => {
    const page = session.driver;
    await page.setViewportSize({ width: 700, height: 900 });
    await saveTwelve();
    await signIn(page);
    await page.waitForURL(`${pageOrigin}/`);
    await poll('ten rows', async () => ((await rowTitles(page)).length === 10 ? true : undefined));
    const row = page.locator('.metrics-cards[role="region"][aria-label="Learning figures"]');
    await row.waitFor();
    // The four cards are wider than the window: the row scrolls.
    expect(await row.evaluate((element) => element.scrollWidth > element.clientWidth)).toBe(true);

    let focused = false;
    for (let step = 0; step < 60 && !focused; step++) {
      await page.press('Tab');
      focused = await page.evaluate(() => document.activeElement?.matches('.metrics-cards') === true);
    }
    expect(focused).toBe(true);
    // Its focus shows, and the arrow keys scroll it.
    const ring = await row.evaluate((element) => {
      const rules = Array.from(document.styleSheets).flatMap((sheet) =>
        Array.from(sheet.cssRules).flatMap((rule) => (rule instanceof CSSMediaRule ? Array.from(rule.cssRules) : [rule])),
      );
      const focusRule = rules.find(
        (rule): rule is CSSStyleRule =>
          rule instanceof CSSStyleRule && rule.selectorText === '.metrics-cards:focus-visible',
      );
      return {
        visible: element.matches(':focus-visible'),
        outline: getComputedStyle(element).outlineStyle,
        ruleOutline: focusRule?.style.outlineStyle ?? null,
      };
    });
    // The ring comes with the keyboard's focus. Chromium counts the driver's Tab as the
    // keyboard's; the desktop window's automation may not, and then the rule alone is checked.
    expect(ring.ruleOutline).toBe('solid');
    if (page.engine === 'chromium') expect(ring.visible).toBe(true);
    if (ring.visible) expect(ring.outline).toBe('solid');
    await page.press('ArrowRight');
    await poll('the row to scroll', async () =>
      (await row.evaluate((element) => element.scrollLeft)) > 0 ? true : undefined,
    );

    await page.waitForNetworkIdle();
    expect(await accessibilityViolations(page)).toEqual([]);
    session.assertNoOutsideTraffic();
  });
});
