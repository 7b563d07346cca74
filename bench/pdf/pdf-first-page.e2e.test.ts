// A 311-page PDF in the workspace's preview: the time from the workspace's
// page load in a signed-in session (signed in once, before the rounds; each
// load restores its session as a returning user's) to its first page drawn, beside PDF.js alone (bench/pdf: the
// client's loading of PDF.js, the same file, its first page drawn at the
// same width, in a page of its own) in the same Chromium, alternating, each
// a fresh page load (the browser's cache as a returning user's). The file is
// generated (311 pages of about 10 KB, ≈3 MB) and served from loopback as an
// outside site that lets other sites read it, at 4 MB/s as over a network
// (QV_BENCH_PDF_BYTES_PER_SECOND; 0 for full speed).
// Goal: the workspace within 2× PDF.js alone.
// Usage: flock /tmp/qv-ports.lock npx vitest run -c bench/pdf/vitest.config.ts
// (QV_BENCH_ROUNDS, 7 by default; QV_BENCH_WATERFALL=1 prints the requests
// of one more load of the workspace; QV_BENCH_TRACE=<file> writes a Chromium
// trace of one more load, for bench/pdf/main-thread.mjs). Needs the build
// (scripts/build.sh).
import { afterAll, beforeAll, it } from 'vitest';
import { describeWithChromiumSession } from '../../e2e/harness/describeWithSession';
import { pageOrigin } from '../../e2e/harness/paths';
import { bookPdf, PdfSite } from '../../e2e/workspace/pdfFixture';
import { resourceOf, signInWithSpace } from '../../e2e/workspace/openSpace';
import { servedBenchPage } from '../benchPage.mjs';

const rounds = Number(process.env.QV_BENCH_ROUNDS ?? 7);
/** The file's pace, as over a network; 0 for loopback at full speed. */
const bytesPerSecond = Number(process.env.QV_BENCH_PDF_BYTES_PER_SECOND ?? 4_000_000);
const median = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

describeWithChromiumSession('a 311-page PDF: first page drawn', (session) => {
  let site: PdfSite;
  let alone: { origin: string; close: () => void };
  beforeAll(async () => {
    site = await PdfSite.start(
      { '/manual.pdf': bookPdf(311, { pageBytes: 10_000 }) },
      { bytesPerSecond: bytesPerSecond || undefined },
    );
    alone = await servedBenchPage('pdf');
  });
  afterAll(async () => {
    alone?.close();
    await site?.stop();
  });

  it('in the workspace, beside PDF.js alone', async () => {
    const page = session.driver;
    await page.setViewportSize({ width: 1400, height: 900 });
    const url = `${site.origin}/manual.pdf`;
    const space = await signInWithSpace(page, session.standin, 'manual@example.test', [
      { title: 'Manual', url },
    ]);
    const resource = resourceOf(space, url);

    /** Loads `address` afresh and answers the time of its first page drawn, from the load's start. */
    const firstPage = async (address: string, fresh = true) => {
      if (fresh) await page.goto('about:blank');
      await page.goto(address);
      await page.waitForFunction(
        () => performance.getEntriesByName('pdf-first-page').length > 0,
        undefined,
        {
          timeout: 60_000,
        },
      );
      return page.evaluate(() => performance.getEntriesByName('pdf-first-page')[0]!.startTime);
    };
    /** The requests of the page shown, by start: QV_BENCH_WATERFALL=1 prints them for the last round. */
    const waterfall = () =>
      page.evaluate(() =>
        performance
          .getEntriesByType('resource')
          .map((entry) => {
            const resource = entry as PerformanceResourceTiming;
            return `${Math.round(resource.startTime)}–${Math.round(resource.responseEnd)} ms ${resource.name.replace(location.origin, '')}`;
          })
          .join('\n'),
      );

    const workspace: number[] = [];
    const floor: number[] = [];
    const inWorkspace = () => firstPage(`${pageOrigin}/open-space/${space.id}/${resource.id}`);
    const byItself = () => firstPage(`${alone.origin}/?url=${encodeURIComponent(url)}`);
    for (let round = 0; round < rounds; round += 1) {
      if (round % 2 === 0) {
        workspace.push(await inWorkspace());
        floor.push(await byItself());
      } else {
        floor.push(await byItself());
        workspace.push(await inWorkspace());
      }
    }
    if (process.env.QV_BENCH_WATERFALL) {
      await inWorkspace();
      console.log(`the workspace's requests, by start:\n${await waterfall()}`);
    }
    const tracePath = process.env.QV_BENCH_TRACE;
    if (tracePath) {
      const browser = page.page.context().browser()!;
      await page.goto('about:blank');
      await browser.startTracing(page.page, {
        path: tracePath,
        categories: [
          'devtools.timeline',
          'disabled-by-default-devtools.timeline',
          'blink.user_timing',
          'v8.execute',
        ],
      });
      await firstPage(`${pageOrigin}/open-space/${space.id}/${resource.id}`, false);
      await browser.stopTracing();
      console.log(`trace of one more load in ${tracePath}`);
    }
    const shown = median(workspace);
    const base = median(floor);
    console.log(
      `311-page PDF at ${bytesPerSecond ? `${bytesPerSecond / 1e6} MB/s` : 'full speed'}, first page drawn: workspace ${Math.round(shown)} ms, PDF.js alone ${Math.round(base)} ms ` +
        `(${(shown / base).toFixed(2)}×; medians of ${rounds}; workspace ${workspace.map(Math.round).join(', ')}; ` +
        `alone ${floor.map(Math.round).join(', ')})`,
    );
  });
});
