import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page, Request, Route } from 'playwright-core';
import { afterAll, expect, it } from 'vitest';
import { measureAtRest } from './harness/animations';
import { accessibilityViolations } from './harness/axe';
import { describeWithChromiumSession } from './harness/describeWithSession';
import { pageOrigin } from './harness/paths';
import { shot } from './harness/shots';
import { fillSignInForm } from './harness/signInForm';
import { toastShown, watchToasts } from './harness/toasts';

const password = 'long enough secret';

/** The "hang" site's requests stay unanswered until the file's tests are done. */
let releaseHangingSites = () => {};
const hangingSitesReleased = new Promise<void>((done) => (releaseHangingSites = done));

/**
 * The made-up sites the space links to, answered here: "down" refuses,
 * "hang" never answers, everything else answers a small page.
 */
async function routeSites(page: Page, probes: string[]) {
  await page.route(
    (url) => url.hostname.endsWith('.example.test'),
    async (route: Route, request: Request) => {
      const url = new URL(request.url());
      if (request.resourceType() === 'fetch') probes.push(request.url());
      if (url.hostname === 'down.example.test') return route.abort('connectionrefused');
      if (url.hostname === 'hang.example.test') {
        await hangingSitesReleased;
        return route.abort('timedout').catch(() => undefined);
      }
      return route.fulfill({ status: 200, contentType: 'text/html', body: '<p>article</p>' });
    },
  );
}

describeWithChromiumSession('the space editor and the exports', (session) => {
  const downloads = mkdtempSync(join(tmpdir(), 'qv-space-exports-'));
  afterAll(() => {
    releaseHangingSites();
    rmSync(downloads, { recursive: true, force: true });
  });
  const probes: string[] = [];
  let space: { id: string; resources: { id: string; title: string }[] };
  let token = '';

  async function setUp() {
    const page = session.driver.page;
    await routeSites(page, probes);
    const account = await session.standin.signUp('editor@example.test', 'Eddie', password);
    token = account.sessionJwt;
    const created = await fetch(`${session.standin.origin}/api/v1/spaces`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
      body: JSON.stringify({
        userId: account.user.userId,
        title: 'Focus reading',
        description: '',
        resources: [
          { title: 'Attention <b>residue</b>', url: 'https://articles.example.test/attention' },
          { title: 'Rituals', url: 'https://articles.example.test/rituals' },
        ],
      }),
    });
    space = (await created.json()) as typeof space;
    await session.driver.goto(`${pageOrigin}/login`);
    await fillSignInForm(session.driver, 'editor@example.test', 'Eddie', password);
    await toastShown(session.driver, 'Login successful!');
    await session.driver.waitForNetworkIdle();
  }

  it('probes links only as advice and saves the title, then the whole list', async () => {
    await setUp();
    const driver = session.driver;
    const page = driver.page;
    await driver.goto(`${pageOrigin}/open-space/${space.id}`);
    await driver.getByRole('button', { name: 'Edit' }).click();
    await driver.getByRole('heading', { name: 'Edit Space' }).waitFor();
    await expect.poll(() => driver.locator('.status-indicator .valid').count()).toBe(2);

    const url = (n: number) => driver.getByLabel(`URL of link ${n}`, { exact: true });
    const addLink = async (address: string) => {
      await driver.getByRole('button', { name: 'Add more links' }).click();
      await url(1).fill(address);
    };
    await addLink('hang.example.test/slow');
    // Its probe shows as under way until the page gives it up (after 8 s of
    // its own), so it is looked for at once, not after the other rows.
    await expect.poll(() => driver.locator('.status-indicator .checking').count()).toBe(1);
    await addLink('https://down.example.test/gone');
    await addLink('http://localhost:9/private');
    await addLink('reach.example.test/new');
    await driver.getByLabel('Title of link 1', { exact: true }).fill('New one');
    await driver.getByLabel('Space name').fill('Focus reading, renamed');

    // Reachable, refused, never probed (loopback).
    await expect.poll(() => url(1).getAttribute('class')).toBe('link-input valid');
    await expect.poll(() => url(3).getAttribute('class')).toBe('link-input invalid');
    expect(await url(2).getAttribute('class')).toBe('link-input');

    // The editor and the header pass axe; the gallery below answers for itself.
    const violations = [];
    for (const violation of await accessibilityViolations(driver)) {
      const inEditor = await driver.evaluate(
        (target) => !!document.querySelector(target)?.closest('.space-edit-container, .map-header'),
        violation.target,
      );
      if (inEditor) violations.push(violation);
    }
    expect(violations).toEqual([]);
    await shot(driver, 'space-editor');

    // The slow site's probe is given up (after about 8 s), and it is still saved.
    await expect.poll(() => driver.locator('.status-indicator .checking').count()).toBe(0);
    expect(await url(4).getAttribute('class')).toBe('link-input invalid');
    expect(probes.filter((probe) => probe.includes('localhost'))).toEqual([]);
    // One probe per address: the rows that did not change were not asked again.
    expect(probes.filter((probe, at) => probes.indexOf(probe) !== at)).toEqual([]);

    const puts: { url: string; body: unknown }[] = [];
    page.on('request', (request) => {
      if (request.method() === 'PUT' && request.url().endsWith(`/api/v1/spaces/${space.id}`))
        puts.push({ url: request.url(), body: request.postDataJSON() });
    });
    await watchToasts(driver);
    await driver.getByRole('button', { name: 'Save' }).click();
    await toastShown(driver, 'Update space successfully!');
    // Each save names the revision it was made on: the loaded one, then the one the first answer gave.
    const [first, second] = puts.map((put) => (put.body as { revision: number }).revision);
    expect(second).toBe(first! + 1);
    expect(puts.map((put) => put.body)).toEqual([
      { title: 'Focus reading, renamed', revision: first },
      {
        revision: second,
        resources: [
          { title: 'New one', url: 'https://reach.example.test/new' },
          { title: 'http://localhost:9/private', url: 'http://localhost:9/private' },
          { title: 'https://down.example.test/gone', url: 'https://down.example.test/gone' },
          { title: 'https://hang.example.test/slow', url: 'https://hang.example.test/slow' },
          { title: 'Attention <b>residue</b>', url: 'https://articles.example.test/attention' },
          { title: 'Rituals', url: 'https://articles.example.test/rituals' },
        ],
      },
    ]);
    expect(await driver.getByRole('heading', { name: 'Edit Space' }).count()).toBe(0);
    await driver.getByRole('heading', { name: 'Focus reading, renamed' }).waitFor();
    session.assertNoOutsideTraffic();
  });

  it('keeps the edits when a save fails', async () => {
    const driver = session.driver;
    await driver.getByRole('button', { name: 'Edit' }).click();
    await driver.getByLabel('Title of link 1', { exact: true }).fill('Changed');
    await session.standin.failRoute({ method: 'PUT', path: `/api/v1/spaces/${space.id}`, status: 500 });
    await driver.getByRole('button', { name: 'Save' }).click();
    await driver.getByText('Failed to add links to space. Please try again.').waitFor();
    expect(await driver.getByLabel('Title of link 1', { exact: true }).inputValue()).toBe('Changed');
    await driver.getByRole('button', { name: 'Cancel and close' }).click();
    await driver.getByText('Discard Unsaved Changes?').waitFor();
    await driver.getByRole('button', { name: 'Discard' }).click();
    await session.standin.reset();
  });

  it('refuses a save made on a space changed elsewhere, keeping the edits until a reload', async () => {
    const driver = session.driver;
    await driver.goto(`${pageOrigin}/open-space/${space.id}`);
    await driver.getByRole('button', { name: 'Edit' }).click();
    await driver.getByRole('heading', { name: 'Edit Space' }).waitFor();
    await driver.getByLabel('Title of link 1', { exact: true }).fill('Mine');
    // Another window adds a link meanwhile.
    const elsewhere = await fetch(`${session.standin.origin}/api/v1/spaces/${space.id}/links`, {
      method: 'PUT',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
      body: JSON.stringify({
        addMode: 'individual',
        resources: [{ title: 'From elsewhere', url: 'https://articles.example.test/elsewhere' }],
      }),
    });
    expect(elsewhere.ok).toBe(true);
    await driver.getByRole('button', { name: 'Save' }).click();
    await driver
      .getByText('This space was changed elsewhere. Reload it to see the latest links, then save again.')
      .waitFor();
    expect(await driver.getByLabel('Title of link 1', { exact: true }).inputValue()).toBe('Mine');
    const stored = (await (
      await fetch(`${session.standin.origin}/api/v1/spaces/${space.id}`, {
        headers: { Authorization: `Bearer ${token}` },
      })
    ).json()) as { resources: { title: string }[] };
    expect(stored.resources.map((resource) => resource.title)).toContain('From elsewhere');
    expect(stored.resources.map((resource) => resource.title)).not.toContain('Mine');
    await driver.getByRole('button', { name: 'Cancel and close' }).click();
    await driver.getByText('Discard Unsaved Changes?').waitFor();
    await driver.getByRole('button', { name: 'Discard' }).click();
  });

  it('downloads the map as PNG and PDF and the highlights and questions as PDF, files that open', async () => {
    const driver = session.driver;
    const page = driver.page;
    const stored = (await (
      await fetch(`${session.standin.origin}/api/v1/spaces/${space.id}`, {
        headers: { Authorization: `Bearer ${token}` },
      })
    ).json()) as typeof space;
    const attention = stored.resources.find((resource) => resource.title === 'Attention <b>residue</b>')!;
    await driver.goto(`${pageOrigin}/open-space/${space.id}/${attention.id}`);
    // The workspace runs the analysis; the map is drawn once it has arrived.
    await expect.poll(() => driver.locator('.react-flow__node').count(), { timeout: 30000 }).toBeGreaterThan(0);
    // The run's progress toasts stand over the action bar's menus until they have gone.
    await expect.poll(() => page.locator('[role="status"]').count(), { timeout: 30000 }).toBe(0);

    async function download(entry: string) {
      await driver.getByRole('button', { name: 'Download options' }).click();
      const [file] = await Promise.all([page.waitForEvent('download'), driver.getByRole('menuitem', { name: entry }).click()]);
      const path = join(downloads, file.suggestedFilename());
      await file.saveAs(path);
      return { name: file.suggestedFilename(), path };
    }

    // The toast stays only a few seconds: it is watched for from the click on.
    const pngToast = driver.getByText('Map downloaded as PNG').waitFor();
    const png = await download('Download map (.png)');
    expect(png.name).toBe('Attention -b-residue--b-.png');
    const bytes = readFileSync(png.path);
    expect(bytes.subarray(1, 4).toString('ascii')).toBe('PNG');
    const width = bytes.readUInt32BE(16);
    const height = bytes.readUInt32BE(20);
    expect(width >= 3200 || height >= 2400).toBe(true);
    expect(width).toBeLessThanOrEqual(8192);
    await pngToast;

    for (const [entry, pattern] of [
      ['Download map (PDF)', /^Attention -b-residue--b--map\.pdf$/],
      ['Download highlights (PDF)', /^Attention -b-residue--b--\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.\d{3}Z\.pdf$/],
      ['Download questions (PDF)', /^Attention -b-residue--b--questions\.pdf$/],
    ] as const) {
      const pdf = await download(entry);
      expect(pdf.name).toMatch(pattern);
      expect(existsSync('/usr/bin/pdftoppm')).toBe(true);
      const prefix = join(downloads, `page-${readdirSync(downloads).length}`);
      execFileSync('pdftoppm', ['-png', '-r', '30', '-f', '1', '-l', '1', pdf.path, prefix]);
      const rendered = readdirSync(downloads).filter((name) => join(downloads, name).startsWith(prefix));
      expect(rendered).toHaveLength(1);
      expect(readFileSync(join(downloads, rendered[0]!)).length).toBeGreaterThan(1000);
      const info = execFileSync('pdfinfo', [pdf.path]).toString();
      expect(info).toMatch(/Page size:\s+595\.2\d x 841\.8\d pts \(A4\)/);
    }
    session.assertNoOutsideTraffic();
  });

  it('writes the map PDF in a worker while the page keeps answering, under its loading toast', async () => {
    const driver = session.driver;
    const page = driver.page;
    await page.evaluate(() => {
      const seen = { longest: 0, gap: 0, toasts: [] as string[] };
      (window as unknown as { exportWatch: typeof seen }).exportWatch = seen;
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) seen.longest = Math.max(seen.longest, entry.duration);
      }).observe({ type: 'longtask' });
      // The longest wait of a timer the page set: how long the page could not answer.
      let last = performance.now();
      const beat = () => {
        const now = performance.now();
        seen.gap = Math.max(seen.gap, now - last);
        last = now;
        setTimeout(beat, 16);
      };
      setTimeout(beat, 16);
      new MutationObserver(() => {
        for (const status of document.querySelectorAll('[role="status"]'))
          if (!seen.toasts.includes(status.textContent ?? '')) seen.toasts.push(status.textContent ?? '');
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    // A toast stands below the action bar: the buttons there stay in view and take clicks.
    await driver.getByRole('button', { name: 'Copy options' }).click();
    await driver.getByRole('menuitem', { name: 'Copy highlights' }).click();
    await page.locator('[data-rht-toaster] [role="status"]').first().waitFor();
    // The menu's backdrop fades out before the page under it takes clicks
    // again, and the toast slides in: both are judged once they are at rest.
    const reachable = () =>
      measureAtRest(driver, '[data-rht-toaster] [role="status"], [aria-label="Download options"], .MuiBackdrop-root', () => {
        const button = document.querySelector('[aria-label="Download options"]')!.getBoundingClientRect();
        const toasts = Array.from(document.querySelectorAll('[data-rht-toaster] [role="status"]')).map((t) =>
          t.getBoundingClientRect(),
        );
        const hit = document.elementFromPoint(button.left + button.width / 2, button.top + button.height / 2);
        return {
          clear: toasts.every((t) => t.top >= button.bottom || t.bottom <= button.top),
          reached: !!hit?.closest('[aria-label="Download options"]'),
        };
      });
    await expect.poll(async () => (await reachable()).reached).toBe(true);
    expect(await reachable()).toEqual({ clear: true, reached: true });
    await driver.getByRole('button', { name: 'Download options' }).click();
    const [file] = await Promise.all([
      page.waitForEvent('download'),
      driver.getByRole('menuitem', { name: 'Download map (PDF)' }).click(),
    ]);
    expect(file.suggestedFilename()).toMatch(/-map\.pdf$/);
    const watched = () =>
      page.evaluate(() => (window as unknown as { exportWatch: { longest: number; gap: number; toasts: string[] } }).exportWatch);
    // The toasts were noted as they came: the last may have gone by now.
    await expect.poll(async () => (await watched()).toasts).toContain('Map downloaded as PDF');
    const watch = await watched();
    expect(watch.toasts).toContain('Rendering diagram…');
    const workers = await page.evaluate(() =>
      performance.getEntriesByType('resource').filter((entry) => /mapPdfWorker/.test(entry.name)).length,
    );
    expect(workers).toBeGreaterThan(0);
    console.log(`map PDF export: longest task ${Math.round(watch.longest)} ms, longest timer wait ${Math.round(watch.gap)} ms`);
  });
});
