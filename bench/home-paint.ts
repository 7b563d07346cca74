/**
 * The signed-in home's first paints beside a bare page's, in one run: the
 * largest contentful paint and the total blocking time (the long tasks'
 * time past 50 ms each, from the first contentful paint on) of a page
 * opened at "/" with a stored session, a returning user with twelve
 * resources; beside the same figures for a bare page (a heading and a
 * paragraph, no script) at the same origin. Served production build,
 * headless Chromium, the stand-in back end, an empty cache each round;
 * medians of the rounds.
 * Goals: the home's largest paint within 1 s and its blocking time under 50 ms.
 * Needs the served build (npm run build, then the native build) and the
 * page's fixed port free (run it in a network namespace of its own):
 *
 *   npx vite-node bench/home-paint.ts [rounds]
 */
import { startChromiumSession } from '../e2e/harness/session';
import { pageOrigin } from '../e2e/harness/paths';
import { median, signUpReturningUser } from './returningUser';

const rounds = Number(process.argv[2] ?? 7);
const email = 'bench-paint@example.test';
const password = 'long enough secret';
const barePath = '/__bench/bare.html';
const bareHtml = `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Bare</title></head>
<body><h1>What to learn next</h1><p>A bare page: one heading and one paragraph, no script.</p></body></html>`;

interface Figures {
  lcp: number;
  tbt: number;
  longest: number;
  element: string;
}

declare global {
  interface Window {
    benchPaint?: {
      lcp: number;
      element: string;
      fcp: number;
      long: { start: number; duration: number }[];
    };
  }
}

const session = await startChromiumSession();
try {
  await signUpReturningUser(session, email, password);

  const page = session.browser.page;
  await page.setViewportSize({ width: 1350, height: 940 });
  await page.route(`${pageOrigin}${barePath}`, (route) =>
    route.fulfill({ status: 200, contentType: 'text/html', body: bareHtml }),
  );
  // From the document's start: the paints and the long tasks as the browser reports them.
  await page.addInitScript(() => {
    const figures = {
      lcp: 0,
      element: '',
      fcp: 0,
      long: [] as { start: number; duration: number }[],
    };
    window.benchPaint = figures;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries() as (PerformanceEntry & { element?: Element })[]) {
        figures.lcp = entry.startTime;
        const element = entry.element;
        figures.element = element
          ? `${element.tagName.toLowerCase()}${element.className ? `.${String(element.className).split(' ')[0]}` : ''}`
          : '';
      }
    }).observe({ type: 'largest-contentful-paint', buffered: true });
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries())
        if (entry.name === 'first-contentful-paint') figures.fcp = entry.startTime;
    }).observe({ type: 'paint', buffered: true });
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries())
        figures.long.push({ start: entry.startTime, duration: entry.duration });
    }).observe({ type: 'longtask', buffered: true });
  });
  const devtools = await page.context().newCDPSession(page);

  /** Opens `path` afresh, waits for `ready` and then for the page to settle; answers its figures. */
  const measure = async (path: string, ready: string): Promise<Figures> => {
    await devtools.send('Network.clearBrowserCache');
    await page.goto(`${pageOrigin}${path}`, { waitUntil: 'commit' });
    await page.waitForSelector(ready, { timeout: 60000 });
    // The rows fade in one after another over a second; the largest paint may come with them.
    await page.waitForTimeout(2000);
    const figures = await page.evaluate(() => window.benchPaint!);
    const blocking = figures.long.filter((task) => task.start + task.duration > figures.fcp);
    return {
      lcp: figures.lcp,
      tbt: blocking.reduce((sum, task) => sum + Math.max(0, task.duration - 50), 0),
      longest: Math.max(0, ...figures.long.map((task) => task.duration)),
      element: figures.element,
    };
  };

  // Signed in once through the form: later rounds restore the stored session.
  await page.goto(`${pageOrigin}/login`);
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Continue' }).click();
  await page.waitForSelector('.learning-item', { timeout: 60000 });

  const home: Figures[] = [];
  const bare: Figures[] = [];
  for (let round = 0; round < rounds; round++) {
    home.push(await measure('/', '.learning-item:nth-child(10)'));
    bare.push(await measure(barePath, 'p'));
  }
  session.assertNoOutsideTraffic();

  const ms = (value: number) => `${value.toFixed(0)} ms`;
  const homeLcp = median(home.map((f) => f.lcp));
  const homeTbt = median(home.map((f) => f.tbt));
  console.log(`rounds: ${rounds}, production build, headless Chromium, empty cache each round`);
  console.log(
    `home "/" (restored session, ten rows): largest contentful paint ${ms(homeLcp)} (${home.at(-1)!.element}), total blocking time ${ms(homeTbt)}, longest task ${ms(median(home.map((f) => f.longest)))} (medians)`,
  );
  console.log(
    `bare page, same origin and browser: largest contentful paint ${ms(median(bare.map((f) => f.lcp)))}, total blocking time ${ms(median(bare.map((f) => f.tbt)))}`,
  );
  console.log(
    `goals: largest paint within 1 s ${homeLcp <= 1000 ? 'met' : 'missed'}; blocking time under 50 ms ${homeTbt < 50 ? 'met' : 'missed'}`,
  );
  console.log(
    `  each round, home LCP/TBT: ${home.map((f) => `${ms(f.lcp)}/${ms(f.tbt)}`).join(', ')}`,
  );
  console.log(`  each round, bare LCP: ${bare.map((f) => ms(f.lcp)).join(', ')}`);
} finally {
  await session.close();
}
