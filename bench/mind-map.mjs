// Builds a page that holds only the mind map (production mode), draws a
// generated hierarchy of 500 nodes in headless Chromium and prints the time
// to the first full render and the frame times of a pan across the map.
// Goal: a pan frame within 16.7 ms. Usage: node bench/mind-map.mjs [pan steps]
/* global window, requestAnimationFrame */
import { createReadStream, mkdtempSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import react from '@vitejs/plugin-react';
import { chromium } from 'playwright-core';
import { build } from 'vite';

const steps = Number(process.argv[2] ?? 120);
const outDir = mkdtempSync(join(tmpdir(), 'qv-mindmap-bench-'));
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

await build({
  configFile: false,
  root: new URL('./mindmap', import.meta.url).pathname,
  mode: 'production',
  logLevel: 'error',
  plugins: [react()],
  build: { outDir, emptyOutDir: true },
});

const server = createServer((request, response) => {
  const path = normalize(new URL(request.url, 'http://x').pathname).replace(/^(\.\.[/\\])+/, '');
  let file = join(outDir, path === '/' ? 'index.html' : path);
  try {
    if (statSync(file).isDirectory()) file = join(file, 'index.html');
  } catch {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
  createReadStream(file).pipe(response);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const browser = await chromium.launch({
  executablePath: process.env.QV_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'],
});
try {
  const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } });
  await page.goto(origin);
  await page.waitForFunction(() => window.benchFirstRender !== undefined, null, {
    timeout: 60000,
  });
  const { nodes, drawn, firstRender } = await page.evaluate(() => ({
    nodes: window.benchNodes,
    drawn: window.benchDrawn,
    firstRender: window.benchFirstRender,
  }));

  // The pan: wheel steps over the canvas (the wheel pans the map), with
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
  console.log(`mind map bench: ${nodes} nodes, production build, headless Chromium`);
  console.log(
    `first render (module start to the nodes in view drawn, ${drawn} of them): ${ms(firstRender)}`,
  );
  console.log(
    `pan, ${frames.length} frames: mean ${ms(mean)}, median ${ms(at(0.5))}, p95 ${ms(at(0.95))}, max ${ms(sorted.at(-1))}`,
  );
  // A frame that takes longer than one 60 Hz refresh (with the timer's own
  // jitter allowed) is a dropped frame.
  console.log(`frames longer than one refresh (17.5 ms): ${frames.filter((t) => t > 17.5).length}`);
  console.log(`long animation frames (over 50 ms of work) during the pan: ${long.length}`);
  console.log(
    `goal, a pan frame within 16.7 ms: ${at(0.95) <= 17.5 ? 'met' : 'missed'} (p95 within one refresh)`,
  );
} finally {
  await browser.close();
  server.close();
  rmSync(outDir, { recursive: true, force: true });
}
