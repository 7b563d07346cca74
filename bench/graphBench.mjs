// The graph benches' common road: builds a page that holds only one graph
// (production mode), draws it in headless Chromium and prints the time to the
// first full render and the frame times of a pan across it. Each round loads
// the graph in a fresh page, then loads the DOM it drew, as static HTML, in
// another fresh page timed the same way: the floor, what the browser alone
// needs. Prints the medians of the rounds.
/* global window, requestAnimationFrame */
import { launchBenchBrowser, servedBenchPage } from './benchPage.mjs';

/**
 * Builds the page in `bench/<folder>`, then times its first render and a pan
 * over it against the floor, and prints the figures. `what` names the graph in the
 * printed lines, `drawnWhat` what the first render waits for, `maxRatio` the
 * goal's bound on the ratio to the floor (none: the time alone), `maxMs` its
 * bound on the time (300 ms unless told; none: the ratio alone).
 */
export async function runGraphBench({
  folder,
  path,
  steps,
  rounds,
  what,
  drawnWhat,
  maxRatio,
  maxMs = 300,
}) {
  const served = await servedBenchPage(folder);
  const { origin } = served;
  let browser;
  try {
    browser = await launchBenchBrowser();
    const viewport = { width: 1600, height: 1000 };
    const firstRenderOf = async (page) => {
      // The page says when it has drawn: a wait that polls would run the
      // automation's own script on the page's thread while it draws.
      const drawn = page.waitForEvent('console', {
        predicate: (message) => message.text() === 'bench-first-render',
        timeout: 60000,
      });
      await page.goto(`${origin}${path}`, { waitUntil: 'commit' });
      await drawn;
      return page.evaluate(() => ({
        nodes: window.benchNodes,
        drawn: window.benchDrawn,
        firstRender: window.benchFirstRender,
        html: window.benchHtml,
      }));
    };
    const measured = [];
    const floors = [];
    let page;
    for (let round = 0; round < rounds; round++) {
      await page?.close();
      page = await browser.newPage({ viewport });
      measured.push(await firstRenderOf(page));
      const floorPage = await browser.newPage({ viewport });
      await floorPage.addInitScript((html) => {
        window.benchFloorHtml = html;
      }, measured.at(-1).html);
      floors.push((await firstRenderOf(floorPage)).firstRender);
      await floorPage.close();
    }
    const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const { nodes, drawn } = measured.at(-1);
    const firstRender = median(measured.map((m) => m.firstRender));
    const floor = median(floors);
    // Each round's figure over its own floor, so that a change in the
    // machine's load between rounds cancels out; the median of those.
    const ratio = median(measured.map((m, i) => m.firstRender / floors[i]));

    if (process.env.QV_BENCH_PROFILE) await printProfile(browser, viewport, firstRenderOf);

    // The pan: wheel steps over the canvas (the wheel pans the graph), with
    // every animation frame's length and its script and style work recorded.
    await page.mouse.move(800, 500);
    await page.evaluate(() => {
      window.benchFrames = [];
      window.benchLong = [];
      let last = performance.now();
      const tick = (now) => {
        window.benchFrames.push(now - last);
        last = now;
        if (!window.benchStop) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
      if (PerformanceObserver.supportedEntryTypes?.includes('long-animation-frame')) {
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) window.benchLong.push(entry.duration);
        }).observe({ type: 'long-animation-frame' });
      }
    });
    for (let i = 0; i < steps; i++) {
      await page.mouse.wheel(i < steps / 2 ? 12 : -12, 20);
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    }
    const { frames, long } = await page.evaluate(() => {
      window.benchStop = true;
      return { frames: window.benchFrames.slice(1), long: window.benchLong };
    });
    const sorted = [...frames].sort((a, b) => a - b);
    const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
    const mean = frames.reduce((sum, t) => sum + t, 0) / frames.length;
    const ms = (t) => `${t.toFixed(1)} ms`;
    console.log(`${what} bench: ${nodes} nodes, production build, headless Chromium`);
    console.log(
      `first render (module start to ${drawnWhat}, ${drawn} of them), median of ${rounds}: ${ms(firstRender)}, ${ratio.toFixed(2)}× the floor (median of the rounds' own ratios)`,
    );
    console.log(`  floor, the same DOM as static HTML, timed the same way: ${ms(floor)}`);
    console.log(
      `  rounds: ${measured.map((m, i) => `${m.firstRender.toFixed(0)}/${floors[i].toFixed(0)}`).join(', ')} ms (${what}/floor)`,
    );
    console.log(
      `pan, ${frames.length} frames: mean ${ms(mean)}, median ${ms(at(0.5))}, p95 ${ms(at(0.95))}, max ${ms(sorted.at(-1))}`,
    );
    // A frame that takes longer than one 60 Hz refresh (with the timer's own
    // jitter allowed) is a dropped frame.
    console.log(
      `frames longer than one refresh (17.5 ms): ${frames.filter((t) => t > 17.5).length}`,
    );
    console.log(`long animation frames (over 50 ms of work) during the pan: ${long.length}`);
    const bounds = [
      maxMs !== undefined && { text: `within ${maxMs} ms`, met: firstRender <= maxMs },
      maxRatio !== undefined && { text: `${maxRatio}× the floor`, met: ratio <= maxRatio },
    ].filter(Boolean);
    if (bounds.length > 0)
      console.log(
        `goal, first render ${bounds.map((b) => b.text).join(' and ')}: ${bounds.every((b) => b.met) ? 'met' : 'missed'}`,
      );
    console.log(
      `goal, a pan frame within 16.7 ms: ${at(0.95) <= 17.5 ? 'met' : 'missed'} (p95 within one refresh)`,
    );
  } finally {
    await browser?.close();
    served.close();
  }
}

/**
 * With QV_BENCH_PROFILE set (the build then keeps its names): one more
 * fresh page's load under the CPU profiler, up to the first render, printed
 * as the functions with the most time of their own.
 */
async function printProfile(browser, viewport, firstRenderOf) {
  const page = await browser.newPage({ viewport });
  const devtools = await page.context().newCDPSession(page);
  await devtools.send('Profiler.enable');
  await devtools.send('Profiler.setSamplingInterval', { interval: 100 });
  await devtools.send('Profiler.start');
  const { firstRender } = await firstRenderOf(page);
  const { profile } = await devtools.send('Profiler.stop');
  await page.close();
  const selfOf = new Map();
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  profile.samples.forEach((id, i) => {
    const { functionName, url, lineNumber } = byId.get(id).callFrame;
    const key = `${functionName || '(anonymous)'} ${url.split('/').pop()}:${lineNumber + 1}`;
    selfOf.set(key, (selfOf.get(key) ?? 0) + (profile.timeDeltas[i] ?? 0) / 1000);
  });
  const rows = [...selfOf].sort((a, b) => b[1] - a[1]).slice(0, 30);
  console.log(`profile of one more load (first render ${firstRender.toFixed(0)} ms), self time:`);
  for (const [key, ms] of rows) console.log(`  ${ms.toFixed(1).padStart(7)} ms  ${key}`);
}
