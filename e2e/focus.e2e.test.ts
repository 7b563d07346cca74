import { beforeEach, expect, it } from 'vitest';
import { accessibilityViolations } from './harness/axe';
import { describeWithSession } from './harness/describeWithSession';
import { poll, type Driver } from './harness/driver';
import { pageOrigin } from './harness/paths';
import { fillSignInForm } from './harness/signInForm';
import { toastShown, watchToasts } from './harness/toasts';

const password = 'long enough secret';

describeWithSession('the focus page', {}, (session) => {
  let seq = 0;
  let account: { token: string; userId: string; email: string };

  async function api<T = unknown>(method: string, path: string, body?: unknown): Promise<T> {
    const response = await fetch(`${session.standin.origin}/api/v1${path}`, {
      method,
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${account.token}` },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${await response.text()}`);
    return (await response.json()) as T;
  }

  const createSpace = (title: string, links: string[]) =>
    api<{ id: string }>('POST', '/spaces', {
      userId: account.userId,
      title,
      description: '',
      resources: links.map((url, i) => ({ title: `${title} link ${i + 1}`, url })),
    });

  beforeEach(async () => {
    const page = session.driver;
    await page.setViewportSize({ width: 1400, height: 900 });
    await session.leavePage({ signOut: true });
    await session.standin.reset();
    const email = `focuser${++seq}@example.test`;
    const signedUp = await session.standin.signUp(email, 'Focuser', password);
    account = { token: signedUp.sessionJwt, userId: signedUp.user.userId, email };
  });

  async function signIn(page: Driver) {
    await page.goto(`${pageOrigin}/login`);
    await fillSignInForm(page, account.email, 'Focuser', password);
    await toastShown(page, 'Login successful!');
    await page.waitForNetworkIdle();
  }

  /** Waits until the rows and cards have faded in, so that axe judges their colours as they stand. */
  const settled = (page: Driver) =>
    poll('the page settled', async () =>
      (await page.evaluate(() =>
        Array.from(document.querySelectorAll('.learning-item, .goal-rank-banner, .compact-space-card')).every(
          (element) => getComputedStyle(element).opacity === '1',
        ),
      ))
        ? true
        : undefined,
    );

  it('sets a goal, lists what to learn next, opens a resource from the graph and the spaces focused on the goal', async () => {
    const page = session.driver;
    const harmony = await createSpace('Jazz harmony', ['https://example.com/harmony']);
    await createSpace('Jazz piano', ['https://example.com/piano']);
    await createSpace('Bread baking', ['https://example.com/bread']);
    await signIn(page);

    // The header's own navigation leads to the page.
    await page.getByRole('button', { name: 'Focus', exact: true }).first().click();
    await page.getByText('No goals yet. Add one above.').waitFor();
    await page.getByText('Select a goal from the left to see what to learn next.').waitFor();
    expect(await accessibilityViolations(page)).toEqual([]);

    await page.getByPlaceholder('What topic are you focusing on?').fill('Jazz piano');
    await watchToasts(page);
    await page.press('Enter');
    await toastShown(page, 'Goal set: Jazz piano');
    await page.locator('.focus-goal-item--active').waitFor();
    expect(await page.locator('.focus-goal-item--active').textContent()).toBe('🎯 Jazz piano');

    // The queue is the stand-in's answer for the saved goal: asked for once the
    // goal is selected, drawn once answered. A busy machine gets there later;
    // the list then shows what it was given, rows or a word of a failure.
    await poll('the queue of the goal asked for', async () =>
      (await session.standin.requests()).some((r) => r.method === 'GET' && r.path === '/api/v1/gap-to-queue')
        ? true
        : undefined,
    );
    const shown = await poll('the queue answered on the page', async () =>
      (await page.evaluate(() => {
        const list = document.querySelector('.focus-section--learn .column-content');
        const text = list?.textContent ?? '';
        return list && !text.includes('Finding your best next resources…') ? text : null;
      })) ?? undefined,
    );
    const rows = page.locator('a.learning-item');
    expect(await rows.count(), `the list shows: ${shown}`).toBe(2);
    for (const index of [0, 1]) expect(await rows.nth(index).getAttribute('href')).toMatch(/^\/open-space\/[^/]+\/[^/]+$/);
    await page.locator('[role="progressbar"][aria-label="0% complete"]').waitFor();
    await settled(page);
    expect(await accessibilityViolations(page)).toEqual([]);

    // The graph: the goal, a gap per lens and the resources under them.
    await page.getByRole('button', { name: 'Graph', exact: true }).click();
    await page.locator('.fg-node--goal').waitFor();
    expect(await page.locator('.fg-node-goal-label').textContent()).toBe('Jazz piano');
    const lenses = await page.evaluate(() =>
      Array.from(document.querySelectorAll('.fg-node-gap-lens')).map((lens) => lens.textContent),
    );
    expect(lenses).toEqual(['Jazz', 'Piano']);
    // The piano space's resource fills both gaps: drawn under each, with ids of its own.
    const ids = await page.evaluate(() =>
      Array.from(document.querySelectorAll('.react-flow__node')).map((node) => node.getAttribute('data-id')),
    );
    expect(new Set(ids).size).toBe(ids.length);
    expect(await page.locator('.fg-node--resource').count()).toBe(3);
    expect(await accessibilityViolations(page)).toEqual([]);

    const harmonyResource = (
      await api<{ resources: { id: string }[] }>('GET', `/spaces/${harmony.id}`)
    ).resources[0]!.id;
    await page.locator('.fg-node--resource[title="Jazz harmony link 1"]').click();
    await page.waitForURL(`${pageOrigin}/open-space/${harmony.id}/${harmonyResource}`);

    // Back on the page the goal is the active one; its spaces lead to the gallery focused on it.
    await page.goto(`${pageOrigin}/focus`);
    await page.locator('.focus-goal-item--active').waitFor();
    await page.getByRole('button', { name: 'Space', exact: true }).click();
    await page.locator('.goal-rank-card').first().waitFor();
    const cards = await page.evaluate(() =>
      Array.from(document.querySelectorAll('.goal-rank-card .space-title')).map((title) => title.textContent),
    );
    expect(cards.sort()).toEqual(['Jazz harmony', 'Jazz piano']);
    await settled(page);
    expect(await accessibilityViolations(page)).toEqual([]);
    await page.getByRole('button', { name: 'See more →' }).click();
    await page.getByRole('heading', { name: 'Focused on Jazz piano' }).waitFor();
    await poll('the address to lose its query', async () => ((await page.url()) === `${pageOrigin}/spaces` ? true : undefined));
    session.assertNoOutsideTraffic();
  });

  it('reaches the goal input, the goals and the views from the keyboard', async () => {
    const page = session.driver;
    await api('POST', '/user-memory/goal', { goalText: 'Bread <b>baking</b>' });
    await signIn(page);
    await page.goto(`${pageOrigin}/focus`);
    await page.locator('.focus-goal-item--active').waitFor();
    // The goal's text shows as text.
    expect(await page.locator('.focus-goal-item--active').textContent()).toBe('🎯 Bread <b>baking</b>');
    expect(await page.locator('.focus-goal-item b').count()).toBe(0);

    const reached = new Set<string>();
    for (let i = 0; i < 60 && reached.size < 6; i++) {
      await page.press('Tab');
      const name = await page.evaluate(() => {
        const active = document.activeElement as HTMLElement | null;
        return active?.getAttribute('aria-label') ?? active?.textContent ?? '';
      });
      for (const wanted of ['What topic are you focusing on?', '🎯 Bread <b>baking</b>', 'Remove goal: Bread <b>baking</b>', 'List', 'Graph', 'Space'])
        if (name === wanted) reached.add(wanted);
    }
    expect([...reached].sort()).toEqual(
      ['What topic are you focusing on?', '🎯 Bread <b>baking</b>', 'Remove goal: Bread <b>baking</b>', 'List', 'Graph', 'Space'].sort(),
    );
    await page.getByRole('button', { name: 'Remove goal: Bread <b>baking</b>' }).click();
    await page.getByText('No goals yet. Add one above.').waitFor();

    // A goal longer than the input's two lines scrolls it; once set, the emptied input shows
    // its placeholder from the top.
    const scrolled = () => page.evaluate(() => document.querySelector('.goal-capture-input')!.scrollTop);
    await page
      .getByPlaceholder('What topic are you focusing on?')
      .fill('Bread baking with wild yeast, a long cold fermentation and a very hot oven for a crisp crust');
    await poll('the input scrolled to its caret', async () => ((await scrolled()) > 0 ? true : undefined));
    await page.press('Enter');
    await page.locator('.focus-goal-item--active').waitFor();
    await poll('the emptied input', async () =>
      (await page.evaluate(() => (document.querySelector('.goal-capture-input') as HTMLTextAreaElement).value)) === ''
        ? true
        : undefined,
    );
    expect(await scrolled()).toBe(0);
    session.assertNoOutsideTraffic();
  });
  it('keeps a goal of 250 emoji whole: entered, saved and shown back after a reload', async () => {
    const page = session.driver;
    await signIn(page);
    await page.goto(`${pageOrigin}/focus`);
    await page.getByText('No goals yet. Add one above.').waitFor();
    // Each of these is one character but two UTF-16 units.
    const emoji = ['😀', '🎯', '🚀', '🧠', '📚'];
    const goalText = Array.from({ length: 250 }, (_, i) => emoji[i % emoji.length]).join('');
    const box = page.getByPlaceholder('What topic are you focusing on?');
    // One more than fits: the 251st is not taken. Chromium enters the text as one insertion;
    // in the desktop window it goes in through the editor's own insertion, as a paste does,
    // since the window's automation types keys of the Basic Multilingual Plane only.
    if (page.engine === 'chromium') await box.fill(`${goalText}🌟`);
    else {
      await box.click();
      await page.evaluate((text) => {
        document.execCommand('insertText', false, text);
      }, `${goalText}🌟`);
    }
    await poll('250 emoji in the box', async () => ((await box.inputValue()) === goalText ? true : undefined));
    await page.press('Enter');
    await page.locator('.focus-goal-item--active').waitFor();
    const saved = await api<{ data: { payload: { goalText: string } }[] }>('GET', '/user-memory?memoryType=goal');
    expect(saved.data.map((goal) => goal.payload.goalText)).toEqual([goalText]);

    await page.reload();
    await page.locator('.focus-goal-item--active').waitFor();
    expect(await page.locator('.focus-goal-item--active').getAttribute('title')).toBe(goalText);
    expect(await page.locator('.focus-goal-item--active').textContent()).toBe(`🎯 ${goalText}`);
    session.assertNoOutsideTraffic();
  });

  it('looks the same on a direct visit and after home (computed styles of a row)', async () => {
    const page = session.driver;
    await createSpace('Jazz harmony', ['https://example.com/harmony']);
    await createSpace('Jazz piano', ['https://example.com/piano']);
    await api('POST', '/user-memory/goal', { goalText: 'Jazz piano' });
    await signIn(page);

    const rowLooks = async () => {
      await page.locator('.focus-page a.learning-item').first().waitFor();
      await settled(page);
      return page.evaluate(() => {
        const row = document.querySelector('.focus-page a.learning-item')!;
        const column = document.querySelector('.focus-page .leaderboard-column')!;
        const parts: [string, Element | null][] = [
          ['column', column],
          ['row', row],
          ...['.rank', '.title', '.metadata-row', '.resource-date', '.duration-indicator', '.learning-progress', '.progress-label'].map(
            (selector): [string, Element | null] => [selector, row.querySelector(selector)],
          ),
        ];
        const keys = [
          'display',
          'gridTemplateColumns',
          'paddingTop',
          'paddingLeft',
          'borderTopLeftRadius',
          'borderTopColor',
          'backgroundColor',
          'backgroundImage',
          'color',
          'fontSize',
          'fontWeight',
          'fontStyle',
          'textDecorationLine',
          'width',
          'height',
        ] as const;
        return Object.fromEntries(
          parts.map(([name, element]) => {
            if (!element) return [name, null];
            const style = getComputedStyle(element);
            return [name, Object.fromEntries(keys.map((key) => [key, style[key]]))];
          }),
        );
      });
    };

    // A direct visit loads the focus page alone.
    await page.goto(`${pageOrigin}/focus`);
    const direct = await rowLooks();
    // The home list's row: five columns from a 50 px rank column.
    expect(direct.row?.display).toBe('grid');
    expect((direct.row?.gridTemplateColumns ?? '').split(' ')).toHaveLength(5);
    expect((direct.row?.gridTemplateColumns ?? '').startsWith('50px ')).toBe(true);
    expect(direct.row?.textDecorationLine).toBe('none');

    // The same page reached from home, whose own sheet is loaded by then.
    await page.goto(`${pageOrigin}/`);
    await page.locator('.home-container a.learning-item').first().waitFor();
    await page.getByRole('button', { name: 'Focus', exact: true }).first().click();
    expect(await rowLooks()).toEqual(direct);
    session.assertNoOutsideTraffic();
  });
});
