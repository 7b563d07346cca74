import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, beforeEach, expect, it } from 'vitest';
import { describeWithSession } from './harness/describeWithSession';
import { poll, type Driver } from './harness/driver';
import { bookPdf, PdfSite } from './workspace/pdfFixture';
import { openResource, resourceOf, signInWithSpace } from './workspace/openSpace';

/** How long a first visit to a screen may take on a machine that is busy building and testing. */
const firstLoad = { timeout: 30000 };

/** The pane's wait for a PDF that neither answers nor sends a byte. */
const pdfStallLimitMs = 15_000;

/** Where the address line stands against the inside of the preview's scrolling area. */
const addressLineInView = (page: Driver) =>
  page.evaluate(() => {
    const area = document.querySelector<HTMLElement>('.resource-preview .preview-content')!;
    const line = document.querySelector<HTMLElement>('.preview-address-line')!;
    const inside = area.getBoundingClientRect();
    const box = line.getBoundingClientRect();
    const top = inside.top + area.clientTop;
    return box.top >= top - 0.5 && box.bottom <= top + area.clientHeight + 0.5;
  });

describeWithSession('the preview shown whole', {}, (session) => {
  let site: PdfSite;
  let silent: Server;
  let silentOrigin = '';
  /** When the silent host took each request, by path. */
  const askedAt = new Map<string, number>();
  let seq = 0;

  beforeAll(async () => {
    site = await PdfSite.start({ '/paper.pdf': bookPdf(2) });
    // A loopback host that takes each request and never answers it.
    silent = createServer((request) => askedAt.set(request.url ?? '', Date.now()));
    await new Promise<void>((resolve) => silent.listen(0, '127.0.0.1', () => resolve()));
    silentOrigin = `http://127.0.0.1:${(silent.address() as AddressInfo).port}`;
  });

  afterAll(async () => {
    await site?.stop();
    silent?.closeAllConnections();
    await new Promise<void>((resolve) => (silent ? silent.close(() => resolve()) : resolve()));
  });

  beforeEach(async () => {
    await session.leavePage({ signOut: true });
    await session.standin.reset();
  });

  it.each([800, 1200])(
    'at %i px high, the preview’s area shows the PDF’s address line at its end',
    async (height) => {
      const page = session.driver;
      await page.setViewportSize({ width: 1280, height });
      const paper = `${site.origin}/paper.pdf`;
      const space = await signInWithSpace(page, session.standin, `whole${++seq}@example.test`, [
        { title: 'A paper', url: paper },
      ]);
      await openResource(page, space.id, resourceOf(space, paper).id);
      await page.locator('.pdf-page-slot[data-page="1"] canvas.pdf-page').waitFor(firstLoad);
      await page.getByText('Loading preview...').waitFor({ state: 'hidden' });
      // The area takes the keyboard, as a user reaches it with Tab, and scrolls to its end.
      await page.evaluate(() => document.querySelector<HTMLElement>('.resource-preview .preview-content')!.focus());
      await page.press('End');
      await poll('the address line to come into view', async () => ((await addressLineInView(page)) ? true : undefined));
      expect(await page.locator('.preview-address-line').textContent()).toBe(paper);
      session.assertNoOutsideTraffic();
    },
  );

  it('gives up on a PDF whose file never answers a stall limit after the file’s own request', async () => {
    const page = session.driver;
    await page.setViewportSize({ width: 1280, height: 900 });
    const path = `/never-${++seq}.pdf`;
    const never = `${silentOrigin}${path}`;
    const space = await signInWithSpace(page, session.standin, `never${seq}@example.test`, [
      { title: 'A paper that never comes', url: never },
    ]);
    await openResource(page, space.id, resourceOf(space, never).id);
    const failure = page.locator('.pdf-error[role="alert"]');
    await failure.waitFor({ timeout: 4 * pdfStallLimitMs });
    const seenAt = Date.now();
    const requestedAt = askedAt.get(path);
    expect(requestedAt, 'the file was asked for').toBeDefined();
    // A request takes a moment on its way to the host; a clock started before
    // the request was even sent gave up seconds early.
    expect(seenAt - requestedAt!).toBeGreaterThanOrEqual(pdfStallLimitMs - 1000);
    expect(await failure.textContent()).toContain('This PDF could not be loaded.');
    session.assertNoOutsideTraffic();
  });
});
