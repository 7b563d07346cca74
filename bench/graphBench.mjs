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
 * goal's bound on the ratio to the floor (none: the 300 ms alone).
 */
export async function runGraphBench({ folder, path, steps, rounds, what, drawnWhat, maxRatio }) {
  const served = await servedBenchPage(folder);
  const { origin } = served;
  let browser;
  try {
    browser = await launchBenchBrowser();
    const viewport = { width: 1600, height: 1000 };
    const firstRenderOf = async (page) => {
      await page.goto(`${origin}${path}`);
      await page.waitForFunction(() => window.benchFirstRender !== undefined, null, {
        timeout: 60000,
      });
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
    if (maxRatio === undefined)
      console.log(`goal, first render within 300 ms: ${firstRender <= 300 ? 'met' : 'missed'}`);
    else
      console.log(
        `goal, first render within 300 ms and ${maxRatio}× the floor: ${firstRender <= 300 && ratio <= maxRatio ? 'met' : 'missed'}`,
      );
    console.log(
      `goal, a pan frame within 16.7 ms: ${at(0.95) <= 17.5 ? 'met' : 'missed'} (p95 within one refresh)`,
    );
  } finally {
    await browser?.close();
    served.close();
  }
}
