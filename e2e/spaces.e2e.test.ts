import { beforeEach, expect, it } from 'vitest';
import { accessibilityViolations } from './harness/axe';
import { describeWithSession } from './harness/describeWithSession';
import { poll, type Driver } from './harness/driver';
import { pageOrigin } from './harness/paths';
import { fillSignInForm } from './harness/signInForm';
import { toastShown, watchToasts } from './harness/toasts';

const password = 'long enough secret';

describeWithSession('the spaces page and the resources table', {}, (session) => {
  let seq = 0;
  let account: { token: string; userId: string; email: string };

  /** Calls the stand-in's REST API as the test's account. */
  async function api<T = unknown>(method: string, path: string, body?: unknown): Promise<T> {
    const response = await fetch(`${session.standin.origin}/api/v1${path}`, {
      method,
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${account.token}` },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${await response.text()}`);
    return (await response.json()) as T;
  }

  const createSpace = (title: string, links: string[] = []) =>
    api<{ id: string }>('POST', '/spaces', {
      userId: account.userId,
      title,
      description: '',
      resources: links.map((url, i) => ({ title: `${title} link ${i + 1}`, url })),
    });

  const createGoal = async (goalText: string) =>
    (await api<{ data: { id: string } }>('POST', '/user-memory/goal', { goalText })).data.id;

  beforeEach(async () => {
    const page = session.driver;
    await page.setViewportSize({ width: 1400, height: 900 });
    await session.leavePage({ signOut: true });
    await session.standin.reset();
    const email = `lister${++seq}@example.test`;
    const signedUp = await session.standin.signUp(email, 'Lister', password);
    account = { token: signedUp.sessionJwt, userId: signedUp.user.userId, email };
  });

  async function signIn(page: Driver) {
    await page.goto(`${pageOrigin}/login`);
    await fillSignInForm(page, account.email, 'Lister', password);
    await toastShown(page, 'Login successful!');
    await page.waitForNetworkIdle();
  }

  const cardTitles = (page: Driver) =>
    page.evaluate(() =>
      Array.from(document.querySelectorAll('.compact-space-card .space-title')).map((title) => title.textContent),
    );

  const cardOf = (page: Driver, title: string) =>
    page.locator(`.compact-space-card[data-title-probe="${title}"]`);

  /** Clicks the selection box of the card with this title. */
  async function selectCard(page: Driver, title: string) {
    await page.evaluate((wanted) => {
      for (const card of Array.from(document.querySelectorAll('.compact-space-card'))) {
        if (card.querySelector('.space-title')?.textContent === wanted) card.setAttribute('data-title-probe', wanted);
      }
    }, title);
    await cardOf(page, title).getByRole('button', { name: 'Select' }).click();
  }

  it('takes the focus from the address, pins and unpins spaces of a goal, and reorders at once', async () => {
    const page = session.driver;
    await createSpace('Cooking basics');
    await createSpace('Jazz history');
    await createSpace('Jazz harmony');
    const goalId = await createGoal('Jazz');
    await signIn(page);

    await page.goto(`${pageOrigin}/`);
    await page.getByPlaceholder('Search or create space...').waitFor();
    await page.goto(`${pageOrigin}/spaces?focus=${goalId}`);
    await page.getByRole('heading', { name: 'Focused on Jazz' }).waitFor();
    await poll('the address to lose its query', async () => ((await page.url()) === `${pageOrigin}/spaces` ? true : undefined));
    await poll('the ranked spaces', async () =>
      JSON.stringify(await cardTitles(page)) === JSON.stringify(['Jazz harmony', 'Jazz history']) ? true : undefined,
    );
    expect(await page.locator('.resource-filter-sidebar-item--selected').textContent()).toBe('Jazz');
    // The cards fade in; axe measures contrast once they are opaque.
    await poll('the cards opaque', async () =>
      (await page.evaluate(() =>
        Array.from(document.querySelectorAll('.compact-space-card')).every((c) => getComputedStyle(c).opacity === '1'),
      ))
        ? true
        : undefined,
    );
    expect(await accessibilityViolations(page)).toEqual([]);

    // Pin a space the goal does not rank from the plain list.
    await page.getByRole('button', { name: 'Jazz', exact: true }).click();
    await page.getByRole('heading', { name: 'All', exact: true }).waitFor();
    await page.getByRole('button', { name: 'Select' }).first().click();
    await selectCard(page, 'Cooking basics');
    await page.getByText('1 space selected').waitFor();
    await page.getByRole('button', { name: 'Pin to focus' }).click();
    await page.getByRole('menuitem', { name: 'Pin to focus' }).click();
    await page.getByRole('menuitem', { name: 'Jazz' }).click();
    await page.getByText('Added 1 space to "Jazz"').waitFor();
    // The menu's layer takes clicks until its closing transition ends.
    await poll('the menu gone', async () =>
      (await page.locator('.MuiMenu-root:not(.MuiModal-hidden)').count()) === 0 ? true : undefined,
    );

    await page.getByRole('button', { name: 'Jazz', exact: true }).click();
    await page.getByRole('heading', { name: 'Focused on Jazz' }).waitFor();
    await poll('the pinned space first', async () =>
      JSON.stringify(await cardTitles(page)) === JSON.stringify(['Cooking basics', 'Jazz harmony', 'Jazz history'])
        ? true
        : undefined,
    );

    // Unpinning removes it from the goal's ranking.
    await page.getByRole('button', { name: 'Select' }).first().click();
    await selectCard(page, 'Cooking basics');
    await page.getByRole('button', { name: 'Pin to focus' }).click();
    await page.getByRole('menuitem', { name: 'Unpin from focus' }).click();
    await page.getByText('Removed 1 space from "Jazz"').waitFor();
    await poll('the unpinned space gone', async () =>
      JSON.stringify(await cardTitles(page)) === JSON.stringify(['Jazz harmony', 'Jazz history']) ? true : undefined,
    );

    // The replaced address left no entry behind: back goes to the home page.
    await page.evaluate(() => history.back());
    await poll('the home page', async () => ((await page.url()) === `${pageOrigin}/` ? true : undefined));
    session.assertNoOutsideTraffic();
  });

  it('stops a bulk delete at an injected failure and keeps the spaces not deleted selected', async () => {
    const page = session.driver;
    const first = await createSpace('Delete one');
    const second = await createSpace('Delete two');
    const third = await createSpace('Delete three');
    await signIn(page);
    await page.goto(`${pageOrigin}/spaces`);
    await page.getByText('3 spaces').waitFor();
    await session.standin.failRoute({ method: 'DELETE', path: `/api/v1/spaces/${second.id}`, status: 500, count: 1 });

    await page.getByRole('button', { name: 'Select' }).first().click();
    for (const title of ['Delete one', 'Delete two', 'Delete three']) await selectCard(page, title);
    await page.getByText('3 spaces selected').waitFor();
    await page.getByRole('button', { name: 'Delete', exact: true }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByText('Delete 3 selected spaces? This cannot be undone.').waitFor();
    await watchToasts(page);
    await dialog.getByRole('button', { name: 'Delete', exact: true }).click();
    await toastShown(page, 'Failed to delete some spaces');
    expect(await page.getByRole('dialog').isVisible()).toBe(true);
    await page.getByText('2 spaces selected').waitFor();
    expect(await accessibilityViolations(page)).toEqual([]);

    const left = await api<{ data: { id: string }[] }>('GET', `/spaces/user/${account.userId}?viewMode=all`);
    expect(left.data.map((space) => space.id).sort()).toEqual([second.id, third.id].sort());
    const deletes = (await session.standin.requests()).filter((r) => r.method === 'DELETE').map((r) => r.path);
    expect(deletes).toEqual([`/api/v1/spaces/${first.id}`, `/api/v1/spaces/${second.id}`]);
    session.assertNoOutsideTraffic();
  });

  it('says what an empty list means, with and without a search text, and lays the grid out by width', async () => {
    const page = session.driver;
    await signIn(page);
    await page.goto(`${pageOrigin}/spaces`);
    await page.getByRole('heading', { name: 'No spaces found' }).waitFor();
    expect(await accessibilityViolations(page)).toEqual([]);

    for (let i = 0; i < 4; i++) await createSpace(`Grid space ${i}`);
    await page.goto(`${pageOrigin}/spaces`);
    await page.getByText('4 spaces').waitFor();
    const columns = () =>
      page
        .locator('.spaces-grid')
        .evaluate((grid) => getComputedStyle(grid).gridTemplateColumns.split(' ').filter(Boolean).length);
    const menuOpacity = () =>
      page.locator('.compact-space-card .card-menu-button').first().evaluate((b) => getComputedStyle(b).opacity);
    for (const [width, expected] of [
      [1600, 3],
      [1599, 2],
      [768, 2],
      [767, 1],
    ] as const) {
      await page.setViewportSize({ width, height: 900 });
      await poll(`${expected} columns at ${width} px`, async () => ((await columns()) === expected ? true : undefined));
    }
    await poll('the menu button always shown', async () => ((await menuOpacity()) === '1' ? true : undefined));
    await page.setViewportSize({ width: 1400, height: 900 });
    await poll('the menu button hidden until hover', async () => ((await menuOpacity()) === '0' ? true : undefined));

    await page.getByPlaceholder('Search or create space...').fill('<img src=x onerror=alert(1)>');
    await page.getByRole('heading', { name: 'No spaces match your search' }).waitFor();
    session.assertNoOutsideTraffic();
  });

  it('scrolls the resources table through all its rows to the footer below them', async () => {
    const page = session.driver;
    const links = Array.from({ length: 30 }, (_, i) => `https://example.com/row-${String(i).padStart(2, '0')}`);
    await createSpace('Long shelf', links);
    await signIn(page);
    await page.goto(`${pageOrigin}/resources`);
    await page.locator('.highlights-datagrid [role="row"][data-id]').first().waitFor();

    const titles = new Set<string>();
    // Rows are drawn as they come into view; scroll a third of the view at a time, each time
    // once the grid has drawn the rows of the last scroll, until the last row has been seen.
    await poll('every row scrolled into view', async () => {
      const step = await page.evaluate(async () => {
        const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
        await frame();
        await frame();
        const scroller = document.querySelector('.highlights-datagrid .MuiDataGrid-virtualScroller')!;
        const shown = Array.from(document.querySelectorAll('.highlights-datagrid [role="row"][data-id]'))
          .filter((row) => {
            const box = row.getBoundingClientRect();
            const view = scroller.getBoundingClientRect();
            return box.bottom > view.top && box.top < view.bottom && box.bottom <= window.innerHeight;
          })
          .map((row) => row.querySelector('[data-field="title"]')?.textContent ?? '');
        scroller.scrollTop += scroller.clientHeight / 3;
        return { shown, scrolls: scroller.scrollHeight > scroller.clientHeight };
      });
      expect(step.scrolls).toBe(true);
      for (const title of step.shown) titles.add(title.replace(/^in Long shelf/, ''));
      return titles.size === 30 ? true : undefined;
    });
    expect([...titles].sort()).toEqual(links.map((_, i) => `Long shelf link ${i + 1}`).sort());

    // The footer stands below the rows, inside the window, and nothing covers it.
    const footer = await page.evaluate(() => {
      const element = document.querySelector('.highlights-datagrid .MuiDataGrid-footerContainer')!;
      const box = element.getBoundingClientRect();
      const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      return { inWindow: box.bottom <= window.innerHeight && box.height > 0, reached: element.contains(hit) };
    });
    expect(footer).toEqual({ inWindow: true, reached: true });
    expect(await page.getByText('1–30 of 30').isVisible()).toBe(true);
    session.assertNoOutsideTraffic();
  });

  it('pages the resources table by the server and shows its columns', async () => {
    const page = session.driver;
    const links = Array.from({ length: 60 }, (_, i) => `https://example.com/article-${String(i).padStart(2, '0')}`);
    await createSpace('Reading pile', links);
    await signIn(page);
    await page.goto(`${pageOrigin}/resources`);
    await page.locator('[role="columnheader"]').first().waitFor();
    const headers = await page.evaluate(() =>
      Array.from(document.querySelectorAll('[role="columnheader"]')).map((h) => h.textContent),
    );
    expect(headers).toEqual(['', 'Resource Title', 'Maps', 'Cards', 'Insights', 'Content Type', 'Duration', 'Status']);
    const widths = await page.evaluate(() =>
      Array.from(document.querySelectorAll('[role="columnheader"]')).map((h) =>
        Math.round(h.getBoundingClientRect().width),
      ),
    );
    expect([widths[0], ...widths.slice(2)]).toEqual([50, 100, 100, 100, 120, 100, 100]);
    expect(widths[1]).toBeGreaterThan(200);
    expect(await page.getByText('in Reading pile').first().isVisible()).toBe(true);
    expect(await accessibilityViolations(page)).toEqual([]);

    const pager = page.getByRole('navigation', { name: 'pagination navigation' });
    expect(await pager.getByRole('button', { name: /page \d+$/ }).count()).toBe(2);
    const secondPage = await api<{ data: { title: string }[] }>(
      'GET',
      `/user/${account.userId}/resources?page=2&limit=50`,
    );
    expect(secondPage.data).toHaveLength(10);
    expect(await page.getByText(secondPage.data[0]!.title, { exact: true }).count()).toBe(0);
    await pager.getByRole('button', { name: 'Go to page 2' }).click();
    await page.getByText(secondPage.data[0]!.title, { exact: true }).waitFor();
    expect(await page.getByRole('button', { name: 'page 2' }).getAttribute('aria-current')).toBe('page');
    session.assertNoOutsideTraffic();
  });
});
