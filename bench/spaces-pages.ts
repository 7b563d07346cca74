/**
 * First render of the spaces page over 500 spaces and of the resources table
 * over 10,000 resource summaries (served 50 a page), in headless Chromium on
 * the production build, against a seeded stand-in on its compiled-in port.
 *
 *   npm run build && cmake --build build -j4
 *   unshare -n bash -c 'ip link set lo up; npx vite-node bench/spaces-pages.ts [rounds]'
 *
 * The network namespace has only loopback, and the page's requests are not
 * intercepted (the end-to-end harness's interception would be measured
 * too); a request to any other address is reported and fails the run.
 * Each figure is the time from the in-page navigation to the frame after the
 * screen shows its rows (its requests to the stand-in included): one cold
 * visit, which also loads the screen's module, then the median and the
 * slowest of the warm rounds. Goal: 500 ms or less each.
 */
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { ChromiumDriver } from '../e2e/harness/driver';
import {
  chromiumBinary,
  compiledServicesPort,
  pageOrigin,
  serveBinary,
} from '../e2e/harness/paths';
import { Serve } from '../e2e/harness/serve';
import { fillSignInForm } from '../e2e/harness/signInForm';
import { Standin } from '../e2e/harness/standin';

const rounds = Number(process.argv[2] ?? 7);
const spaceCount = 500;
const resourceCount = 10_000;
const linksPerSpace = 500;
const goalMs = 500;
const password = 'long enough secret';

const standin = await Standin.start({ port: compiledServicesPort });
const serve = await Serve.start(serveBinary);
const profileDir = mkdtempSync(join(tmpdir(), 'qv-bench-profile-'));
const context = await chromium.launchPersistentContext(profileDir, {
  executablePath: chromiumBinary,
  headless: true,
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-dev-shm-usage',
    '--no-first-run',
    '--disable-background-networking',
  ],
  viewport: { width: 1400, height: 900 },
  // The stand-in's HTTP library answers brotli at its slowest setting when
  // asked (some 75 ms for the 40 KB of a hundred spaces); asking for gzip
  // keeps that cost, which no real back end has, out of the figures.
  extraHTTPHeaders: process.env.QV_BENCH_BROTLI ? {} : { 'Accept-Encoding': 'gzip, deflate' },
});
const outside: string[] = [];
context.on('request', (request) => {
  const host = new URL(request.url()).hostname;
  if (!['localhost', '127.0.0.1'].includes(host) && request.url().startsWith('http'))
    outside.push(request.url());
});
const page = new ChromiumDriver(context.pages()[0] ?? (await context.newPage()));
try {
  const email = 'bench@example.test';
  const account = await standin.signUp(email, 'Bench', password);
  const api = async <T>(method: string, path: string, body?: unknown): Promise<T> => {
    const response = await fetch(`${standin.origin}/api/v1${path}`, {
      method,
      headers: {
        'Content-Type': 'application/json',
        Authorization: `Bearer ${account.sessionJwt}`,
      },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status}`);
    return (await response.json()) as T;
  };

  // The resources live in a few large spaces, the rest of the 500 are small.
  const topics = ['Jazz harmony', 'Cooking', 'Machine learning', 'Gardening', 'History of art'];
  for (let i = 0; i < resourceCount / linksPerSpace; i++) {
    await api('POST', '/spaces', {
      userId: account.user.userId,
      title: `${topics[i % topics.length]} archive ${i}`,
      description: 'A large reading pile',
      resources: Array.from({ length: linksPerSpace }, (_, j) => ({
        title: `Article ${i}-${j}`,
        url: `https://example.com/${i}/${j}`,
      })),
    });
  }
  for (let i = resourceCount / linksPerSpace; i < spaceCount; i++) {
    await api('POST', '/spaces', {
      userId: account.user.userId,
      title: `${topics[i % topics.length]} notes ${i}`,
      description: i % 2 ? 'Short notes' : '',
      resources: [],
    });
  }
  const goal = await api<{ data: { id: string } }>('POST', '/user-memory/goal', {
    goalText: 'Jazz harmony',
  });

  // The stand-in's own time for the page's largest call, asked from here.
  const serverTimes: number[] = [];
  for (let i = 0; i < 5; i++) {
    const start = performance.now();
    await api('GET', `/spaces/user/${account.user.userId}?page=1&limit=100&viewMode=all`);
    serverTimes.push(performance.now() - start);
  }
  serverTimes.sort((x, y) => x - y);
  console.log(
    `stand-in answers the first 100 spaces in ${serverTimes[2]!.toFixed(0)} ms (median of 5)`,
  );

  await page.goto(`${pageOrigin}/login`);
  await fillSignInForm(page, email, 'Bench', password);
  await page.getByText('Login successful!').waitFor();
  await page.waitForNetworkIdle();

  /** Navigates inside the page and answers the milliseconds until `min` elements match `selector`. */
  const visit = (path: string, selector: string, min: number) =>
    page.evaluate(
      async ({ path, selector, min }) => {
        const leave = () => {
          history.pushState(null, '', '/help');
          dispatchEvent(new PopStateEvent('popstate'));
        };
        leave();
        await new Promise<void>((resolve) => {
          const gone = () =>
            document.querySelector(selector) ? requestAnimationFrame(gone) : resolve();
          gone();
        });
        const start = performance.now();
        history.pushState(null, '', path);
        dispatchEvent(new PopStateEvent('popstate'));
        await new Promise<void>((resolve, reject) => {
          const deadline = start + 20_000;
          const shown = () => {
            if (document.querySelectorAll(selector).length >= min) resolve();
            else if (performance.now() > deadline)
              reject(new Error(`${selector} never reached ${min}`));
            else requestAnimationFrame(shown);
          };
          shown();
        });
        await new Promise((resolve) => requestAnimationFrame(resolve));
        const end = performance.now() - start;
        {
          const calls = performance
            .getEntriesByType('resource')
            .filter((e) => e.startTime >= start)
            .map(
              (e) =>
                `${new URL(e.name).pathname.slice(0, 40)} ${(e.startTime - start).toFixed(0)}-${((e as PerformanceResourceTiming).responseEnd - start).toFixed(0)}`,
            );
          (window as unknown as { qvBenchTrace?: string }).qvBenchTrace = calls.join(' | ');
        }
        return end;
      },
      { path, selector, min },
    );

  const cases = [
    {
      name: 'spaces page, no focus (first 100 of 500)',
      path: '/spaces',
      selector: '.compact-space-card',
      min: 100,
    },
    {
      name: 'spaces page, goal focus (ranked over the full list)',
      path: `/spaces?focus=${goal.data.id}`,
      selector: '.compact-space-card',
      min: 1,
    },
    {
      name: 'spaces page, Recent (20 newest by month)',
      path: '/spaces?focus=__recent__',
      selector: '.spaces-timeline-section .compact-space-card',
      min: 20,
    },
    {
      name: 'resources table, 10,000 summaries (page 1 of 200)',
      path: '/resources',
      selector: '.MuiDataGrid-row',
      min: 5,
    },
  ];
  let failed = false;
  for (const c of cases) {
    const cold = await visit(c.path, c.selector, c.min);
    if (process.env.QV_BENCH_TRACE)
      console.log(
        await page.evaluate(() => (window as unknown as { qvBenchTrace?: string }).qvBenchTrace),
      );
    const warm: number[] = [];
    for (let i = 0; i < rounds; i++) warm.push(await visit(c.path, c.selector, c.min));
    warm.sort((a, b) => a - b);
    const median = warm[Math.floor(warm.length / 2)]!;
    const slowest = warm[warm.length - 1]!;
    const verdict = Math.max(cold, slowest) <= goalMs ? 'ok' : 'OVER GOAL';
    if (verdict !== 'ok') failed = true;
    console.log(
      `${c.name}: cold ${cold.toFixed(0)} ms, median ${median.toFixed(0)} ms, slowest ${slowest.toFixed(0)} ms of ${rounds} (goal ${goalMs} ms) ${verdict}`,
    );
  }
  const cards = await page.evaluate(() => document.querySelectorAll('.compact-space-card').length);
  console.log(`(last screen left ${cards} space cards mounted)`);
  if (outside.length > 0) {
    console.log(`requests outside loopback: ${outside.join(', ')}`);
    failed = true;
  }
  if (failed) process.exitCode = 1;
} finally {
  await context.close();
  rmSync(profileDir, { recursive: true, force: true });
  await serve.stop();
  await standin.stop();
}
