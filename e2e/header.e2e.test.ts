import { beforeEach, expect, it } from 'vitest';
import { measureAtRest } from './harness/animations';
import { ChromiumDriver } from './harness/driver';
import { pageOrigin } from './harness/paths';
import { describeWithSession } from './harness/describeWithSession';
import { fillSignInForm } from './harness/signInForm';
import { toastShown, watchToasts } from './harness/toasts';

// The test build: only its local support widget keeps the log of its calls.
describeWithSession('the header, help centre, bug report and support widget', { testBuild: true }, (session) => {
  beforeEach(async () => {
    const page = session.driver;
    await page.setViewportSize({ width: 1280, height: 800 });
    await session.leavePage({ signOut: true });
    await session.standin.reset();
  });

  async function signIn(email: string, name = 'Reader', password = 'long enough secret') {
    const page = session.driver;
    await page.goto(`${pageOrigin}/login`);
    await fillSignInForm(page, email, name, password);
    await toastShown(page, 'Login successful!');
    await page.waitForNetworkIdle();
    await page.goto(`${pageOrigin}/`);
    await page.getByPlaceholder('Search or create space...').waitFor();
  }

  it('a screen that throws while it renders shows the application\'s error screen', async () => {
    const page = session.driver;
    await page.goto(`${pageOrigin}/__test/throws`);
    await page.getByText('Something went wrong').waitFor();
    expect(
      await page.getByText("We've been notified and will fix this issue as soon as possible.").count(),
    ).toBe(1);
    expect(await page.getByText('Unexpected Application Error', { exact: false }).count()).toBe(0);
  });

  it('lays the header out for 1200, 1100, 700 and 500 px', async () => {
    const page = session.driver;
    await signIn('widths@example.test');
    const main = page.getByRole('navigation', { name: 'Main' });
    const addLinksRadius = () =>
      page
        .locator('.add-links-button.MuiOutlinedInput-root')
        .evaluate((field) => getComputedStyle(field).borderTopLeftRadius);

    await page.setViewportSize({ width: 1200, height: 800 });
    await expect.poll(() => main.getByText('Learning').isVisible()).toBe(true);
    expect(await page.getByRole('button', { name: 'menu' }).count()).toBe(0);
    expect(await addLinksRadius()).toBe('20px');

    await page.setViewportSize({ width: 1100, height: 800 });
    await expect.poll(() => main.getByText('Learning').isVisible()).toBe(false);
    expect(await main.getByRole('button', { name: 'Learning', exact: true }).isVisible()).toBe(true);

    for (const width of [700, 500]) {
      await page.setViewportSize({ width, height: 800 });
      await page.getByRole('button', { name: 'menu' }).waitFor();
      expect(await main.count()).toBe(0);
      const group = page.locator(width === 700 ? '.tablet-icon-group' : '.mobile-nav-group');
      // The page lays itself out again after the resize, not with it.
      await expect.poll(() => group.getByRole('button', { name: 'Spaces' }).isVisible()).toBe(true);
      expect(await page.getByText('Add Links').first().isVisible()).toBe(true);
      expect(await addLinksRadius()).toBe('20px');
      // Measured where the header comes to rest: its parts ease into a new layout.
      const searchWidth = await measureAtRest(
        page,
        '.app-header',
        () => document.querySelector('input[placeholder="Search or create space..."]')!.getBoundingClientRect().width,
      );
      expect(searchWidth).toBeGreaterThan(100);
    }
    session.assertNoOutsideTraffic();
  });

  it('at 900 and 1000 px keeps the search, the navigation and the right group apart, every navigation button named', async () => {
    const page = session.driver;
    await signIn('narrow@example.test');
    const main = page.getByRole('navigation', { name: 'Main' });
    for (const width of [900, 1000]) {
      await page.setViewportSize({ width, height: 800 });
      await main.waitFor();
      // The page lays itself out again after the resize, not with it.
      await expect.poll(() => main.getByText('Learning').isVisible()).toBe(false);
      const layout = await measureAtRest(page, '.app-header', () => {
        const box = (selector: string) => {
          const rect = document.querySelector(selector)!.getBoundingClientRect();
          return { left: rect.left, right: rect.right };
        };
        const nav = document.querySelector('nav[aria-label="Main"]')!;
        // A name as assistive technology reads it: hidden words do not count.
        const names = Array.from(nav.querySelectorAll('button')).map(
          (button) =>
            button.getAttribute('aria-label')?.trim() || (button as HTMLElement).innerText.trim(),
        );
        return {
          search: box('.app-header .search-bar-autoComplete'),
          nav: box('nav[aria-label="Main"]'),
          right: box('.app-header-right'),
          names,
        };
      });
      expect(layout.search.right, `at ${width} px`).toBeLessThanOrEqual(layout.nav.left);
      expect(layout.nav.right, `at ${width} px`).toBeLessThanOrEqual(layout.right.left);
      expect(layout.search.right - layout.search.left, `at ${width} px`).toBeGreaterThan(100);
      expect(layout.names.slice(0, 3)).toEqual(['Learning', 'Focus', 'Spaces']);
      expect(layout.names.every((name) => name !== ''), layout.names.join(' | ')).toBe(true);
    }
    session.assertNoOutsideTraffic();
  });

  it('with the first-time offer, keeps every control whole, inside the window and on top from 900 px up', async () => {
    const page = session.driver;
    // An account from before the offer's end, without a subscription.
    await session.standin.signUp('early@example.test', 'Early', 'long enough secret');
    await session.standin.setUserCreatedAt('early@example.test', '2025-06-01T00:00:00Z');
    await signIn('early@example.test', 'Early');
    await page.locator('.promo-banner').waitFor();
    // Each width the bar changes its layout at, on both sides, and the task's 900, 1000 and 1280.
    const widths = [900, 1000, 1024, 1025, 1151, 1152, 1175, 1176, 1279, 1280, 1479, 1480];
    for (const width of widths) {
      await page.setViewportSize({ width, height: 800 });
      // The page lays itself out again after the resize, not with it.
      await page.waitForFunction((expected) => window.innerWidth === expected, width);
      await expect
        .poll(
          () =>
            measureAtRest(page, '.app-header', () => {
              const controls: Array<[string, Element | null]> = [
                ...Array.from(
                  document.querySelectorAll('nav[aria-label="Main"] > button'),
                  (button): [string, Element] => [button.getAttribute('aria-label') ?? '?', button],
                ),
                ['offer', document.querySelector('.promo-banner')],
                ['demo', document.querySelector('.demo-button')],
                ['Add Links', document.querySelector('.add-links-button')],
                ['avatar', document.querySelector('.app-header .MuiAvatar-root')?.closest('button') ?? null],
                ['search', document.querySelector('.app-header .search-bar-autoComplete input')],
              ];
              return controls
                .map(([name, element]) => {
                  if (!element) return `${name}: missing`;
                  const box = element.getBoundingClientRect();
                  const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
                  const faults = [
                    box.left < 0 || box.right > window.innerWidth ? 'outside the window' : '',
                    // The search field gives way; its words may scroll.
                    name !== 'search' && element.scrollWidth > element.clientWidth + 1 ? 'cut off' : '',
                    hit && element.contains(hit) ? '' : `under ${hit?.className || hit?.tagName}`,
                  ].filter(Boolean);
                  return faults.length ? `${name}: ${faults.join(', ')}` : '';
                })
                .filter(Boolean);
            }),
          { message: `at ${width} px` },
        )
        .toEqual([]);
      const { nav, search } = await measureAtRest(page, '.app-header', () => ({
        nav: document.querySelector('nav[aria-label="Main"]')!.getBoundingClientRect().toJSON() as DOMRect,
        search: document.querySelector('.app-header .search-bar-autoComplete')!.getBoundingClientRect().toJSON() as DOMRect,
      }));
      expect(search.x + search.width, `at ${width} px`).toBeLessThanOrEqual(nav.x);
      expect(search.width, `at ${width} px`).toBeGreaterThanOrEqual(110);
    }
    session.assertNoOutsideTraffic();
  });

  it('creates a space from the search box and opens it on the create-space page', async () => {
    const page = session.driver;
    await signIn('creator@example.test');
    await watchToasts(page);
    await page.getByPlaceholder('Search or create space...').fill('Jazz Theory');
    await page.getByText('Create New Space: "Jazz Theory "').click();

    await page.waitForURL(/\/create-space\?spaceId=.+/);
    await toastShown(page, 'Created space "Jazz Theory"');
    // The assistant opens on the new space, not with a greeting for another one,
    // also when the address is opened afresh (the space then loads beside the list).
    await page.getByText('Please paste new link(s) for space "Jazz Theory"...').waitFor();
    await page.goto(await page.url());
    await page.getByText('Please paste new link(s) for space "Jazz Theory"...').waitFor();
    expect(await page.getByText('What should we call your new space?').count()).toBe(0);
    expect(await page.getByPlaceholder('Search or create space...').inputValue()).toBe('');
    const requests = await session.standin.requests();
    expect(requests.some((r) => r.method === 'POST' && r.path === '/api/v1/spaces')).toBe(true);
    session.assertNoOutsideTraffic();
  });

  it('logs out to the login screen, telling the widget first and resetting it after', async () => {
    const page = session.driver;
    await signIn('leaver@example.test');
    await page.getByRole('button', { name: 'Account settings' }).click();
    // The logout ends in a fresh page load of the login screen.
    await page.markDocument();
    await page.getByRole('menuitem', { name: 'Logout' }).click();
    await page.waitForNewDocument();
    expect(await page.url()).toBe(`${pageOrigin}/login`);

    const calls = await page.evaluate(() =>
      (JSON.parse(sessionStorage.getItem('qv.chatWidget.log') ?? '[]') as { call: string; args: unknown[] }[]).map(
        (entry) => `${entry.call} ${JSON.stringify(entry.args)}`,
      ),
    );
    const logoutAt = calls.indexOf('logActivity [{"eventName":"logout"}]');
    expect(logoutAt).toBeGreaterThan(0);
    expect(calls[logoutAt + 1]).toBe('resetSession []');
    const identifiedBefore = calls
      .slice(0, logoutAt)
      .some((c) => c.startsWith('identify') && c.includes('"primaryEmail":"leaver@example.test"'));
    expect(identifiedBefore).toBe(true);
    session.assertNoOutsideTraffic();
  });

  it('sends a bug report with a screenshot on Ctrl+B, and reports a refused one', async () => {
    const page = session.driver;
    await page.goto(`${pageOrigin}/login`);
    await page.getByLabel('Email').click();
    await page.press('Control+b');
    await page.getByRole('heading', { name: 'Report a Bug' }).waitFor();
    await page.getByPlaceholder('Describe the bug...').fill('The map is blank');
    await page.getByRole('button', { name: 'Capture Screenshot' }).click();
    await page.getByAltText('Screenshot preview').waitFor();
    await watchToasts(page);
    await page.getByRole('button', { name: 'Submit' }).click();
    await toastShown(page, 'Bug report submitted successfully!');

    const reports = await session.standin.bugReports();
    expect(reports).toHaveLength(1);
    expect(reports[0]).toMatchObject({ description: 'The map is blank', userEmail: 'Anonymous' });
    expect(String(reports[0]?.screenshot ?? JSON.stringify(reports[0]))).toContain('data:image/png;base64,');

    await session.standin.failRoute({ method: 'POST', path: '/api/bug-reports', status: 500 });
    await page.press('Control+b');
    await watchToasts(page);
    await page.getByRole('button', { name: 'Submit' }).click();
    await toastShown(page, 'Failed to submit bug report');
    expect(await page.getByRole('heading', { name: 'Report a Bug' }).isVisible()).toBe(true);
    expect(await session.standin.bugReports()).toHaveLength(1);
    session.assertNoOutsideTraffic();
  });

  it('opens the release notes of the help centre from the address', async () => {
    const page = session.driver;
    await signIn('helped@example.test');
    await page.goto(`${pageOrigin}/help?section=release`);
    const cards = page.getByRole('button', { name: /^Open guide: / });
    await cards.first().waitFor();
    expect(await cards.count()).toBe(2);
    expect(await cards.first().getAttribute('aria-label')).toBe('Open guide: 2.27.2026 Release Update');
    await cards.first().click();
    const frame = page.locator('iframe[title="2.27.2026 Release Update"]');
    await frame.waitFor();
    expect(await frame.getAttribute('sandbox')).not.toMatch(/allow-top-navigation|escape-sandbox/);
    expect(new URL((await frame.getAttribute('src')) ?? '').hostname).toBe('127.0.0.1');
    await page.frameLocator('iframe[title="2.27.2026 Release Update"]').getByText('Recorded guide').waitFor();
    session.assertNoOutsideTraffic();
  });
});

describeWithSession('a bug report over the receiver cap', { extraArgs: ['--bug-report-max-bytes', '4096'] }, (session) => {
  it('is refused with 413 and reported as not sent, the picture unscaled', async () => {
    const page = session.driver;
    await page.goto(`${pageOrigin}/login`);
    await page.getByLabel('Email').click();
    await page.press('Control+b');
    await page.getByPlaceholder('Describe the bug...').fill('Too big to send');
    await page.getByRole('button', { name: 'Capture Screenshot' }).click();
    await page.getByAltText('Screenshot preview').waitFor();
    const pictureLength = await page.getByAltText('Screenshot preview').evaluate((img) => (img as HTMLImageElement).src.length);
    expect(pictureLength).toBeGreaterThan(4096);

    // Only Playwright sees the answer's status; in WebKit the stand-in's
    // log shows that the report did arrive and was not kept.
    const answered =
      page instanceof ChromiumDriver
        ? page.page.waitForResponse((response) => response.url().endsWith('/api/bug-reports'))
        : null;
    await watchToasts(page);
    await page.getByRole('button', { name: 'Submit' }).click();
    if (answered) expect((await answered).status()).toBe(413);
    await toastShown(page, 'Failed to submit bug report');
    const sent = await session.standin.requests();
    expect(sent.some((r) => r.method === 'POST' && r.path === '/api/bug-reports')).toBe(true);
    expect(await session.standin.bugReports()).toHaveLength(0);
    session.assertNoOutsideTraffic();
  });
});
