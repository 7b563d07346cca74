import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { finiteAnimationsEnded, measureAtRest } from './harness/animations';
import { describeWithSession } from './harness/describeWithSession';
import { engine, poll, type Driver } from './harness/driver';
import type { ChromiumSession } from './harness/session';
import { bookPageSize, bookPdf, PdfSite } from './workspace/pdfFixture';
import {
  FixtureSite,
  openResource,
  previewWidth,
  resourceOf,
  signInWithSpace,
  type CreatedSpace,
} from './workspace/openSpace';

/** How long a first visit to a screen may take on a machine that is busy building and testing. */
const firstLoad = { timeout: 30000 };

const bookPages = 300;

/**
 * The workspace's panes in this run's engine: a long PDF of an outside host
 * (a loopback site that lets other sites read it) drawn in the preview down
 * to its last page, and the notes pane beside the expanded preview, inside
 * the window at the narrowest and a wide side-by-side width.
 */
describeWithSession('the workspace panes', {}, (session) => {
  let site: PdfSite;
  let space: CreatedSpace;
  let book: string;

  beforeAll(async () => {
    site = await PdfSite.start({ '/book.pdf': bookPdf(bookPages) });
    book = `${site.origin}/book.pdf`;
    space = await signInWithSpace(session.driver, session.standin, 'panes@example.test', [
      { title: 'A long book', url: book },
    ]);
  }, 60000);

  afterAll(async () => {
    await site?.stop();
  });

  /** Whether the page's slot holds its drawing: the shade of its canvas in the middle. */
  const middleShade = (page: Driver, number: number) =>
    page.evaluate((number) => {
      const canvas = document.querySelector<HTMLCanvasElement>(`.pdf-page-slot[data-page="${number}"] canvas.pdf-page`);
      const context = canvas?.getContext('2d');
      if (!canvas || !context || canvas.width === 0) return null;
      return context.getImageData(Math.floor(canvas.width / 2), Math.floor(canvas.height / 2), 1, 1).data[0] ?? null;
    }, number);

  it('a 300-page PDF lays out every page, sized as its own, and scrolls down to its last page, which is drawn', async () => {
    const page = session.driver;
    await openResource(page, space.id, resourceOf(space, book).id);
    await page.locator('.pdf-page-slot[data-page="1"] canvas.pdf-page').waitFor(firstLoad);
    await page.getByText('Loading preview...').waitFor({ state: 'hidden' });
    expect(await page.locator('.pdf-page-slot').count()).toBe(bookPages);
    // The first page is drawn: its middle is white.
    await poll('the first page drawn', async () => ((await middleShade(page, 1)) === 255 ? true : undefined));

    // Each slot takes its own page's shape, the pages on their side too.
    await page.waitForFunction(
      (pages) =>
        document.querySelectorAll('.pdf-page-slot').length === pages &&
        document.querySelector<HTMLElement>(`.pdf-page-slot[data-page="${pages - 10}"]`)?.style.aspectRatio === '400 / 300',
      bookPages,
    );
    const shapes = await page.evaluate(() =>
      [9, 10, 250].map((number) => {
        const box = document.querySelector(`.pdf-page-slot[data-page="${number}"]`)!.getBoundingClientRect();
        return Math.round((box.width / box.height) * 100) / 100;
      }),
    );
    const ratio = (number: number) => Math.round((bookPageSize(number).width / bookPageSize(number).height) * 100) / 100;
    expect(shapes).toEqual([ratio(9), ratio(10), ratio(250)]);

    // Down to the end, as the scroll bar takes it.
    await page.evaluate(() => {
      const box = document.querySelector<HTMLElement>('.pdf-document')!;
      box.scrollTop = box.scrollHeight;
    });
    await poll('the last page drawn', async () => ((await middleShade(page, bookPages)) === 0 ? true : undefined));
    const seen = await page.evaluate((pages) => {
      const box = document.querySelector<HTMLElement>('.pdf-document')!;
      const view = box.getBoundingClientRect();
      const last = document.querySelector(`.pdf-page-slot[data-page="${pages}"]`)!.getBoundingClientRect();
      return {
        atEnd: box.scrollTop + box.clientHeight >= box.scrollHeight - 1,
        lastInView: last.bottom > view.top && last.top < view.bottom,
        // Pages far from the view hold no canvas.
        canvases: document.querySelectorAll('.pdf-document canvas').length,
        firstDrawn: document.querySelector('.pdf-page-slot[data-page="1"] canvas') !== null,
      };
    }, bookPages);
    expect(seen.atEnd).toBe(true);
    expect(seen.lastInView).toBe(true);
    expect(seen.firstDrawn).toBe(false);
    expect(seen.canvases).toBeLessThan(20);
    expect(site.requests.filter((path) => path === '/book.pdf').length).toBeGreaterThan(0);
    session.assertNoOutsideTraffic();
  });

  it.each([900, 1440])(
    'at %i px the notes pane beside the expanded preview stays inside the window, its close button on top',
    async (width) => {
      const page = session.driver;
      await page.setViewportSize({ width, height: 900 });
      await openResource(page, space.id, resourceOf(space, book).id);
      await page.getByRole('button', { name: 'Expand panel' }).click();
      await page.getByRole('button', { name: 'Collapse panel' }).waitFor();
      // The panes slide to their new widths before the notes button is pressed.
      await finiteAnimationsEnded(page);
      await page.getByRole('button', { name: 'Comments', exact: true }).click();
      const close = page.getByRole('button', { name: 'Close comments' });
      await close.waitFor();

      // Once the panes have settled, the button lies inside the window and is what a click at its middle hits.
      const placed = await poll('the close button inside the window and on top', async () => {
        const at = await close.evaluate((button) => {
          const box = button.getBoundingClientRect();
          const x = box.left + box.width / 2;
          const y = box.top + box.height / 2;
          const hit = document.elementFromPoint(x, y);
          const pane = document.querySelector('.split-layout-right')!.getBoundingClientRect();
          return {
            inside: box.left >= 0 && box.right <= innerWidth && box.top >= 0 && box.bottom <= innerHeight,
            onTop: hit !== null && button.contains(hit),
            paneInside: pane.left >= 0 && pane.right <= innerWidth,
            pageWide: document.documentElement.scrollWidth <= innerWidth,
          };
        });
        return Object.values(at).every(Boolean) ? at : undefined;
      });
      expect(placed).toEqual({ inside: true, onTop: true, paneInside: true, pageWide: true });
      // The centre keeps its room between the two.
      const centre = await measureAtRest(page, '.split-layout', () => document.querySelector('.split-layout-center')!.getBoundingClientRect().width);
      expect(centre).toBeGreaterThanOrEqual(399);

      await close.click();
      await page.getByRole('button', { name: 'Comments', exact: true }).waitFor();
      expect(await page.locator('.split-layout-right').count()).toBe(0);
    },
  );

  it.each([
    [900, false],
    [900, true],
    [1000, false],
    [1000, true],
  ])(
    'at %i px with the notes pane open (expand pressed: %s) every control of the preview header is whole and on top',
    async (width, expand) => {
      const page = session.driver;
      await session.leavePage();
      await page.setViewportSize({ width, height: 900 });
      await openResource(page, space.id, resourceOf(space, book).id);
      if (expand) {
        await page.getByRole('button', { name: 'Expand panel' }).click();
        await page.getByRole('button', { name: 'Collapse panel' }).waitFor();
        // The panes slide to their new widths before the notes button is pressed.
        await finiteAnimationsEnded(page);
      }
      await page.getByRole('button', { name: 'Comments', exact: true }).click();
      await page.getByRole('button', { name: 'Close comments' }).waitFor();

      const placed = await poll('the preview header settled, each control whole and on top', async () => {
        const at = await page.evaluate(() => {
          const pane = document.querySelector('.split-layout-left')!.getBoundingClientRect();
          const header = document.querySelector('.resource-preview-header')!.getBoundingClientRect();
          const within = (box: DOMRect, outer: DOMRect) =>
            box.left >= outer.left - 0.5 &&
            box.right <= outer.right + 0.5 &&
            box.top >= outer.top - 0.5 &&
            box.bottom <= outer.bottom + 0.5;
          const controls = Array.from(document.querySelectorAll<HTMLElement>('.resource-preview-header .control-button'));
          const faults = controls.flatMap((control) => {
            const box = control.getBoundingClientRect();
            const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
            const name = control.getAttribute('aria-label') ?? control.textContent ?? '';
            return [
              ...(within(box, pane) && within(box, header) ? [] : [`${name} not whole`]),
              ...(hit !== null && control.contains(hit) ? [] : [`${name} under ${hit?.className}`]),
            ];
          });
          // The preview's own tab, which has no width, lies inside the header too.
          const previewTab = document.querySelector('.resource-preview-header [role="tab"][aria-label="Preview"]');
          if (!previewTab || !within(previewTab.getBoundingClientRect(), header)) faults.push('Preview tab clipped');
          const expanded = controls.some((control) => control.getAttribute('aria-label') === 'Collapse panel');
          return { faults, controls: controls.length, expandedAsShown: expanded === pane.width > 450 };
        });
        return at.faults.length === 0 && at.controls >= 2 && at.expandedAsShown ? at : undefined;
      });
      expect(placed.faults).toEqual([]);

      await page.getByRole('button', { name: 'Close comments' }).click();
      await page.getByRole('button', { name: 'Comments', exact: true }).waitFor();
    },
  );
});

/** Where the element `css` finds stands in the window: whether some of it is in view and on top there. */
function reachedInWindow(page: Driver, css: string) {
  return page.evaluate((css) => {
    const element = document.querySelector(css);
    if (!element) return { found: false, inView: false, onTop: false };
    const box = element.getBoundingClientRect();
    const top = Math.max(0, box.top);
    const bottom = Math.min(innerHeight, box.bottom);
    const inView = bottom - top >= Math.min(40, box.height) && box.left < innerWidth && box.right > 0;
    const hit = document.elementFromPoint(box.left + Math.min(box.width / 2, 40), (top + bottom) / 2);
    return { found: true, inView, onTop: hit !== null && element.contains(hit) };
  }, css);
}

/** Scrolls the page's own scroller (the space page's column) until `css` stands at the window's top. */
function scrollPageTo(page: Driver, css: string) {
  return page.evaluate((css) => {
    const scroller = document.querySelector<HTMLElement>('.space-layout')!;
    const element = document.querySelector(css)!;
    scroller.scrollTop += element.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
  }, css);
}

/**
 * The workspace wherever its split layout stacks the panels (below 900 px):
 * the page scrolls, so the tab bar, a view and the notes are each reached;
 * the preview, shown at the column's full width, offers its capture without
 * an expand button that could change nothing; side by side at 1000 px with
 * the notes open, "Expand" makes the preview wide (closing the notes) and
 * "Screenshot" captures it; a split bar dragged over the framed page follows
 * the pointer and lets go where the button is released.
 */
describeWithSession('the workspace at every width', {}, (session) => {
  let pdfSite: PdfSite;
  let pages: FixtureSite;
  let space: CreatedSpace;
  let book = '';
  let article = '';

  beforeAll(async () => {
    pdfSite = await PdfSite.start({ '/short.pdf': bookPdf(3) });
    pages = await FixtureSite.start({
      '/article.html':
        '<!doctype html><html lang="en"><head><title>Article</title></head><body style="margin:0;height:100vh"><p>An article to read</p></body></html>',
    });
    book = `${pdfSite.origin}/short.pdf`;
    article = `${pages.origin}/article.html`;
    if (engine === 'chromium') {
      // Headless Chromium offers no tab to share: the refusal sends the capture to the page's own drawing.
      await (session as ChromiumSession).browser.page.addInitScript(() => {
        navigator.mediaDevices.getDisplayMedia = () =>
          Promise.reject(new DOMException('Permission denied', 'NotAllowedError'));
      });
    }
    space = await signInWithSpace(session.driver, session.standin, 'widths@example.test', [
      { title: 'A short book', url: book },
      { title: 'An article', url: article },
    ]);
  }, 60000);

  afterAll(async () => {
    await pdfSite?.stop();
    await pages?.stop();
  });

  it.each([780, 850, 899])(
    'at %i px the stacked workspace scrolls to its tab bar, a view and the notes',
    async (width) => {
      const page = session.driver;
      await page.setViewportSize({ width, height: 800 });
      await openResource(page, space.id, resourceOf(space, article).id);
      await page.locator('.content-artifact-tabs').waitFor(firstLoad);

      await scrollPageTo(page, '.content-artifact-tabs');
      expect(await reachedInWindow(page, '.content-artifact-tabs')).toEqual({ found: true, inView: true, onTop: true });

      await page.getByRole('button', { name: '2. Highlights', exact: true }).click();
      await page.locator('.highlight-cards-center').waitFor();
      await scrollPageTo(page, '.highlight-cards-center');
      expect(await reachedInWindow(page, '.highlight-cards-center')).toEqual({ found: true, inView: true, onTop: true });

      await scrollPageTo(page, '.content-artifact-tabs');
      await page.getByRole('button', { name: 'Comments', exact: true }).click();
      await page.getByRole('button', { name: 'Close comments' }).waitFor();
      await scrollPageTo(page, '.split-layout-right');
      expect(await reachedInWindow(page, '.split-layout-right')).toEqual({ found: true, inView: true, onTop: true });
      await page.getByRole('button', { name: 'Close comments' }).click();
      await page.getByRole('button', { name: 'Comments', exact: true }).waitFor();
    },
  );

  /** Presses "Screenshot" and waits for the capture's dialog, then closes it. */
  async function capture(page: Driver) {
    await page.getByRole('button', { name: 'Screenshot', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Screenshot Preview' });
    await dialog.waitFor({ timeout: 30000 });
    await page.press('Escape');
    await dialog.waitFor({ state: 'hidden' });
  }

  it('at 850 px the stacked preview, as wide as the window, offers "Screenshot", which captures it', async () => {
    const page = session.driver;
    await session.leavePage();
    await page.setViewportSize({ width: 850, height: 800 });
    await openResource(page, space.id, resourceOf(space, book).id);
    await page.locator('.pdf-page-slot[data-page="1"] canvas.pdf-page').waitFor(firstLoad);
    expect(await page.getByRole('button', { name: 'Expand panel' }).count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Collapse panel' }).count()).toBe(0);
    expect(await previewWidth(page)).toBeGreaterThan(800);
    await capture(page);
  });

  it('at 1000 px with the notes open, "Expand" makes room for the wide preview and "Screenshot" captures it', async () => {
    const page = session.driver;
    await session.leavePage();
    await page.setViewportSize({ width: 1000, height: 800 });
    await openResource(page, space.id, resourceOf(space, book).id);
    await page.locator('.pdf-page-slot[data-page="1"] canvas.pdf-page').waitFor(firstLoad);
    await page.getByRole('button', { name: 'Comments', exact: true }).click();
    await page.getByRole('button', { name: 'Close comments' }).waitFor();
    expect(await page.getByRole('button', { name: 'Screenshot', exact: true }).count()).toBe(0);

    await page.getByRole('button', { name: 'Expand panel' }).click();
    await page.getByRole('button', { name: 'Collapse panel' }).waitFor();
    await finiteAnimationsEnded(page);
    expect(await previewWidth(page)).toBeGreaterThan(450);
    expect(await page.locator('.split-layout-right').count()).toBe(0);
    await capture(page);

    // Opened again, the notes take their room back: the pane, narrow again, offers "Expand".
    await page.getByRole('button', { name: 'Comments', exact: true }).click();
    await page.getByRole('button', { name: 'Expand panel' }).waitFor();
    await page.getByRole('button', { name: 'Close comments' }).click();
  });

  it('at 1440 px with the preview at 400 px every lesson card holds its whole "Delete exercise" button', async () => {
    const page = session.driver;
    await session.leavePage();
    await page.setViewportSize({ width: 1440, height: 900 });
    await openResource(page, space.id, resourceOf(space, article).id);
    await page.getByText('Insight analysis loaded!').first().waitFor({ timeout: 30000 });
    expect(await previewWidth(page)).toBe(400);
    await page.getByRole('button', { name: '4. Lessons', exact: true }).click();
    await page.locator('.exercise-card [aria-label="Delete exercise"]').first().waitFor(firstLoad);
    await finiteAnimationsEnded(page);
    const cut = await page.evaluate(() =>
      Array.from(document.querySelectorAll('.exercise-card')).flatMap((card, index) => {
        const outer = card.getBoundingClientRect();
        return Array.from(card.querySelectorAll('button, [role="button"]')).flatMap((button) => {
          const box = button.getBoundingClientRect();
          const whole =
            box.left >= outer.left - 0.5 &&
            box.right <= outer.right + 0.5 &&
            box.top >= outer.top - 0.5 &&
            box.bottom <= outer.bottom + 0.5;
          return whole ? [] : [`card ${index}: ${button.getAttribute('aria-label') ?? button.textContent}`];
        });
      }),
    );
    expect(cut).toEqual([]);
  });

  it('at 1440 px a split bar dragged over the framed page follows the pointer and lets go where it is released', async () => {
    const page = session.driver;
    await session.leavePage();
    await page.setViewportSize({ width: 1440, height: 900 });
    await openResource(page, space.id, resourceOf(space, article).id);
    await page.frameLocator('.webpage-preview-iframe').getByText('An article to read').waitFor(firstLoad);
    await page.getByText('Loading preview...').waitFor({ state: 'hidden' });
    await finiteAnimationsEnded(page);
    const at = await page.evaluate(() => {
      const bar = document.querySelector('.split-bar')!.getBoundingClientRect();
      const frame = document.querySelector('.webpage-preview-iframe')!.getBoundingClientRect();
      return { barX: bar.left + bar.width / 2, y: Math.round(frame.top + frame.height / 2), frameLeft: frame.left };
    });
    // Over the frame, past the narrowest the pane is dragged to (200 px).
    const overFrame = Math.round(at.frameLeft + 250);
    await page.mouse([
      { move: { x: at.barX, y: at.y } },
      'down',
      { move: { x: at.barX - 60, y: at.y } },
      { move: { x: overFrame, y: at.y } },
      'up',
    ]);
    // The pane followed the pointer over the frame.
    await poll('the pane at the release point', async () =>
      Math.abs((await previewWidth(page)) - overFrame) <= 2 ? true : undefined,
    );
    // With no button held, the pointer moved over the centre no longer drags the pane.
    await page.mouse([{ move: { x: 900, y: at.y } }, { move: { x: 1000, y: at.y } }]);
    expect(Math.abs((await previewWidth(page)) - overFrame)).toBeLessThanOrEqual(2);
    expect(await page.locator('.split-layout-dragging').count()).toBe(0);
    session.assertNoOutsideTraffic();
  });
});

// The desktop window on a machine whose opener finds no browser (its
// xdg-open exits with status 4): a PDF whose server never answers is given
// up after the stall limit with "Open in new tab", which says why the
// browser could not be opened and gives the address to open by hand.
if (engine === 'webkit') {
  describeWithSession('the PDF pane in a desktop window without a browser', { failingOpener: 4 }, (session) => {
    let silent: Server;
    let origin = '';
    beforeAll(async () => {
      // A loopback host that takes the request and never answers it.
      silent = createServer(() => {});
      await new Promise<void>((resolve) => silent.listen(0, '127.0.0.1', () => resolve()));
      origin = `http://127.0.0.1:${(silent.address() as AddressInfo).port}`;
    });
    afterAll(async () => {
      silent?.closeAllConnections();
      await new Promise<void>((resolve) => (silent ? silent.close(() => resolve()) : resolve()));
    });

    it('"Open in new tab" shows the error and the address', async () => {
      const page = session.driver;
      await page.setViewportSize({ width: 1280, height: 900 });
      const silentPdf = `${origin}/manual.pdf`;
      const space = await signInWithSpace(page, session.standin, 'stranded-pdf@example.test', [
        { title: 'A manual that never comes', url: silentPdf },
      ]);
      await openResource(page, space.id, resourceOf(space, silentPdf).id);
      // Given up once the file has not answered for the stall limit (15 s).
      await page.getByRole('button', { name: 'Open in new tab' }).waitFor({ timeout: 60000 });
      await page.getByRole('button', { name: 'Open in new tab' }).click();
      const dialog = page.getByRole('dialog', { name: 'The link could not be opened' });
      await dialog.waitFor();
      expect(await dialog.textContent()).toContain('The browser could not be opened: xdg-open exited with status 4');
      const field = page.locator('.open-failure-address input');
      expect(await field.inputValue()).toBe(silentPdf);
      expect(await field.getAttribute('readonly')).not.toBeNull();
      expect(await dialog.getByRole('button', { name: 'Copy' }).count()).toBe(1);
      // Its "Close" is one of the app's buttons, not the library's bare text button.
      const close = await dialog
        .getByRole('button', { name: 'Close' })
        .evaluate((button) => getComputedStyle(button).backgroundColor);
      expect(close).toBe('rgb(107, 79, 187)');
      session.assertNoOutsideTraffic();
    });
  });
}
