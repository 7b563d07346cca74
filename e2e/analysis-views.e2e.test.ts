import { beforeAll, expect, it } from 'vitest';
import { accessibilityViolations } from './harness/axe';
import { describeWithSession } from './harness/describeWithSession';
import { poll, type Driver } from './harness/driver';
import { pageOrigin } from './harness/paths';
import type { Session } from './harness/session';
import { shoot } from './harness/shots';
import { fillSignInForm } from './harness/signInForm';
import { toastShown, watchToasts } from './harness/toasts';

const password = 'long enough secret';
// A page on loopback that answers nothing, so the preview's frame never leaves the machine.
const articleLink = 'http://127.0.0.1:9/articles/learning-by-doing';

/**
 * Violations on elements of the screens around these views, which their own
 * specs answer for: the notes tab button's visible text is not part of its
 * name, and the preview's scrolling pane holds no focusable element.
 */
const othersScreens = [
  { rule: 'label-content-name-mismatch', selector: '.graph-tab-comments' },
];

interface Lesson {
  id: string;
  type: string;
  title: string;
  content: string;
  inspiredBy: string;
}

interface Section {
  memoryId: string;
  learningStatus: string;
  signalUsefulness: string | null;
  posts: Lesson[];
}

describeWithSession('the analysis views of an open resource', {}, (session: Session) => {
  let token = '';
  let spaceId = '';
  let resourceId = '';

  async function api<T>(method: string, path: string, body?: unknown): Promise<{ status: number; body: T }> {
    const answer = await fetch(`${session.standin.origin}/api/v1${path}`, {
      method,
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await answer.text();
    return { status: answer.status, body: (text ? JSON.parse(text) : null) as T };
  }

  const memory = async () =>
    (await api<{ data: Record<string, Section> }>('GET', `/posts/space/${spaceId}/${resourceId}`)).body.data;

  /**
   * Loads the workspace and waits for its analysis: the run is held until
   * the page is there to see the toast it ends with, which goes after a while.
   */
  async function loadAnalysed(load: () => Promise<void>) {
    const held = await session.standin.holdNextAnalysis(0, resourceId);
    await load();
    await held.reached();
    await held.release();
    await session.driver.getByText('Insight analysis loaded!').first().waitFor({ timeout: 20000 });
  }

  /** Opens the resource, waits for its analysis and switches to a tab. */
  async function openTab(page: Driver, tab: string) {
    await loadAnalysed(() => page.goto(`${pageOrigin}/open-space/${spaceId}/${resourceId}`));
    await page.getByRole('button', { name: tab, exact: true }).click();
  }

  beforeAll(async () => {
    const page = session.driver;
    const email = 'learner@example.test';
    const account = await session.standin.signUp(email, 'Learner', password);
    token = account.sessionJwt;
    const created = await api<{ id: string; resources: { id: string }[] }>('POST', '/spaces', {
      userId: account.user.userId,
      title: 'Study space',
      description: '',
      resources: [{ title: 'Learning by doing', url: articleLink }],
    });
    expect(created.status).toBe(201);
    spaceId = created.body.id;
    const space = await api<{ resources: { id: string }[] }>('GET', `/spaces/${spaceId}`);
    resourceId = space.body.resources[0]!.id;
    // Saved links are analysed as they are added; the run's stream ends with its last result.
    const analysed = await api('POST', `/spaces/${spaceId}/analyze?resourceId=${resourceId}&forceUpdate=false`);
    expect(analysed.status).toBe(200);
    const address = await api<{ data: { url: string } }>('POST', `/resources/${resourceId}/analysis-progress/address`);
    expect(address.status).toBe(200);
    await (await fetch(address.body.data.url)).text();
    await page.goto(`${pageOrigin}/login`);
    await fillSignInForm(page, email, 'Learner', password);
    await toastShown(page, 'Login successful!');
  }, 60000);

  it('marks a highlight learned, and the space card counts it', async () => {
    const page = session.driver;
    await openTab(page, '2. Highlights');
    const firstCard = page.locator('.highlight-cards-sidebar-card').first();
    await firstCard.waitFor();
    const cards = await page.locator('.highlight-cards-sidebar-card').count();
    expect(cards).toBeGreaterThanOrEqual(3);
    expect(await firstCard.locator('.highlight-cards-sidebar-branch-title').textContent()).toMatch(/^1\. /);
    await shoot(page, 'highlights');
    expect(await accessibilityViolations(page, othersScreens)).toEqual([]);

    await firstCard.getByRole('button', { name: 'New' }).click();
    await firstCard.getByRole('button', { name: /Learned/ }).waitFor();
    await poll('the learned status to be saved', async () =>
      (await memory()).branch_0?.learningStatus === 'Learned' ? true : undefined,
    );

    await page.getByRole('button', { name: /Study space/ }).click();
    const progress = page.locator('.resource-card .progress-label');
    await poll('the card to count the learned branch', async () =>
      (await progress.textContent()) === `1/${cards} learned` ? true : undefined,
    );
    await page.reload();
    await poll('the count to come back from the server', async () =>
      (await progress.textContent()) === `1/${cards} learned` ? true : undefined,
    );
    session.assertNoOutsideTraffic();
  }, 60000);

  it('keeps a chosen usefulness over a reload', async () => {
    const page = session.driver;
    await openTab(page, '2. Highlights');
    const second = page.locator('.highlight-cards-sidebar-card').nth(1);
    await second.getByRole('button', { name: 'Very Useful' }).click();
    await second.getByText('Very Useful', { exact: true }).waitFor();
    await poll('the usefulness to be saved', async () =>
      (await memory()).branch_1?.signalUsefulness === 'Very Useful' ? true : undefined,
    );

    await loadAnalysed(() => page.reload());
    await page.getByRole('button', { name: '2. Highlights', exact: true }).click();
    const again = page.locator('.highlight-cards-sidebar-card').nth(1);
    await again.locator('.branch-learning-actions-signal-label').waitFor();
    expect(await again.locator('.branch-learning-actions-signal-label').textContent()).toBe('Very Useful');
    expect(await again.locator('.branch-learning-actions-signal-bar.active').count()).toBe(3);
    await again.getByRole('button', { name: /Learned/ }).waitFor();
    await shoot(page, 'highlights-kept');
    session.assertNoOutsideTraffic();
  }, 60000);

  it('lists the questions by category', async () => {
    const page = session.driver;
    await openTab(page, '3. Questions');
    await page.getByText('Big Questions', { exact: true }).waitFor({ timeout: 20000 });
    const headings = await page.evaluate(() =>
      Array.from(document.querySelectorAll('.highlight-cards-sidebar-branch-title')).map((h) => h.textContent),
    );
    expect(headings).toEqual([
      'Big Questions',
      'Supporting Questions',
      'Follow-up Questions',
      'Missing Questions',
      'Confusion / Contradiction',
    ]);
    await shoot(page, 'questions');
    expect(await accessibilityViolations(page, othersScreens)).toEqual([]);
  }, 60000);

  it('edits and deletes a lesson, and the back end keeps both', async () => {
    const page = session.driver;
    const own = Object.values(await memory())
      .flatMap((section) => section.posts)
      .filter((post) => post.type === 'custom');
    expect(own.length).toBeGreaterThanOrEqual(2);
    const [edited, removed] = own as [Lesson, Lesson];

    await openTab(page, '4. Lessons');
    await page.locator('.exercise-card').first().waitFor();
    await shoot(page, 'lessons');
    expect(await accessibilityViolations(page, othersScreens)).toEqual([]);

    const firstCard = page.locator('.exercise-card').first();
    expect(await firstCard.locator('.exercise-card-title').textContent()).toBe(edited.title);
    await firstCard.getByRole('button', { name: 'Edit exercise' }).click();
    const box = page.getByRole('textbox', { name: 'Exercise text' });
    // One line: WebKit's driver leaves line breaks out of typed text.
    await box.fill('Practice <img src=x onerror=alert(1)> **every day**');
    await watchToasts(page);
    await page.press('Control+Enter');
    await toastShown(page, 'Exercise updated successfully');
    const dialog = page.getByRole('dialog');
    await dialog.locator('.exercise-modal-text strong').waitFor();
    expect(await dialog.locator('.exercise-modal-text').textContent()).toBe(
      'Practice <img src=x onerror=alert(1)> every day',
    );
    expect(await dialog.locator('.exercise-modal-text img').count()).toBe(0);
    expect(await dialog.locator('.exercise-modal-text strong').textContent()).toBe('every day');
    await shoot(page, 'lesson-carousel');
    expect(await accessibilityViolations(page, othersScreens)).toEqual([]);
    await page.press('Escape');
    await dialog.waitFor({ state: 'hidden' });

    const removedCard = page.locator('.exercise-card').nth(1);
    expect(await removedCard.locator('.exercise-card-title').textContent()).toBe(removed.title);
    const before = await page.locator('.exercise-card').count();
    await watchToasts(page);
    await removedCard.getByRole('button', { name: 'Delete exercise' }).click();
    await toastShown(page, 'Exercise deleted successfully');
    await poll('the deleted lesson to leave the grid', async () =>
      (await page.locator('.exercise-card').count()) === before - 1 ? true : undefined,
    );

    const posts = Object.values(await memory()).flatMap((section) => section.posts);
    expect(posts.find((post) => post.id === edited.id)?.content).toContain('Practice <img');
    expect(posts.some((post) => post.id === removed.id)).toBe(false);
    await page.reload();
    await page.getByRole('button', { name: '4. Lessons', exact: true }).click();
    await page.locator('.exercise-card').first().waitFor();
    expect(await page.locator('.exercise-card').count()).toBe(before - 1);
    session.assertNoOutsideTraffic();
  }, 90000);

  it('reads a lesson with its section headers, paragraphs and bold runs', async () => {
    const page = session.driver;
    const lesson = Object.values(await memory())
      .flatMap((section) => section.posts)
      .find((post) => post.type === 'custom')!;
    const text =
      'Key Concepts:\n- Active Recall: bring it back from memory\nwithout looking\n\n' +
      '**Try it today**\n\nSummary:\nA <script>alert(1)</script> stays text.';
    expect((await api('PATCH', `/exercise/${lesson.id}`, { content: text })).status).toBe(200);

    await openTab(page, '4. Lessons');
    await page.locator('.exercise-card').first().locator('.exercise-card-top').click();
    const body = page.getByRole('dialog').locator('.exercise-modal-text');
    await body.locator('.exercise-modal-section-header').first().waitFor();
    const shown = await body.evaluate((element) =>
      Array.from(element.children).map((p) => [p.className, p.innerHTML]),
    );
    expect(shown).toEqual([
      ['exercise-modal-section-header', '<strong>Key Concepts:</strong>'],
      ['', '- <strong>Active Recall:</strong> bring it back from memory<br>without looking'],
      ['', '<strong class="exercise-modal-bold-block">Try it today</strong>'],
      ['exercise-modal-section-header', '<strong>Summary:</strong>'],
      ['', 'A &lt;script&gt;alert(1)&lt;/script&gt; stays text.'],
    ]);
    await shoot(page, 'lesson-formatted');
    await page.press('ArrowRight');
    await page.getByRole('dialog').getByText(/^2 \/ /).waitFor();
    await page.press('Escape');
    await page.getByRole('dialog').waitFor({ state: 'hidden' });
    session.assertNoOutsideTraffic();
  }, 60000);
});
