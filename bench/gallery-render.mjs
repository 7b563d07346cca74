// First render and one filter change of the resource gallery with 2,000
// resources, on a production build, in headless Chromium.
//
//   node bench/gallery-render.mjs [resources] [rounds]
//
// Builds bench/gallery/ (the gallery on the app's store and theme) in
// production mode into a scratch folder, serves it on loopback, and prints
// the median and the worst of the rounds after one warm-up round, each
// beside its floor: the same final DOM inserted as static HTML into the
// emptied container and timed to the next frame the same way (what the
// browser alone needs). Requests that leave loopback (the cards' outside
// embeds) are aborted.
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import react from '@vitejs/plugin-react';
import { chromium } from 'playwright-core';
import { build } from 'vite';

const resources = Number(process.argv[2] ?? 2000);
const rounds = Number(process.argv[3] ?? 7);
const repoRoot = new URL('..', import.meta.url).pathname;
const appConfig = JSON.parse(readFileSync(join(repoRoot, 'config/app.json'), 'utf8'));
const outDir = mkdtempSync(join(tmpdir(), 'qv-gallery-bench-'));
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

let server;
let browser;
try {
  await build({
    configFile: false,
    root: join(repoRoot, 'bench/gallery'),
    mode: 'production',
    logLevel: 'error',
    plugins: [react()],
    define: { __HOST_BRIDGE_PROPERTY__: JSON.stringify(appConfig.bridgeProperty) },
    build: { outDir, emptyOutDir: true, chunkSizeWarningLimit: 4000 },
  });

  server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    let file = join(outDir, path === '/' ? 'index.html' : path);
    if (!file.startsWith(outDir)) file = join(outDir, 'index.html');
    try {
      if (!statSync(file).isFile()) throw new Error('not a file');
    } catch {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;

  browser = await chromium.launch({
    executablePath: process.env.QV_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
  });
  const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } });
  await page.route('**/*', (route) =>
    new URL(route.request().url()).origin === origin ? route.continue() : route.abort(),
  );
  await page.goto(`${origin}/?n=${resources}&rounds=${rounds + 1}`);
  const figures = await page.waitForFunction(() => globalThis.__galleryBench, null, {
    timeout: 120000,
  });
  const { count, results } = await figures.jsonValue();
  const measured = results.slice(1);
  const stat = (key) => {
    const values = measured.map((r) => r[key]).sort((a, b) => a - b);
    return { median: values[Math.floor(values.length / 2)], worst: values[values.length - 1] };
  };
  const show = ({ median, worst }) =>
    `median ${median.toFixed(1)} ms, worst ${worst.toFixed(1)} ms`;
  console.log(`gallery of ${count} resources, ${measured.length} rounds after a warm-up`);
  const first = stat('firstRender');
  const firstFloor = stat('firstRenderFloor');
  const filter = stat('filterChange');
  const filterFloor = stat('filterChangeFloor');
  // Each round's figure over its own floor, so that a change in the
  // machine's load between rounds cancels out; the median of those.
  const times = (key) => {
    const ratios = measured.map((r) => r[key] / r[`${key}Floor`]).sort((a, b) => a - b);
    return `${ratios[Math.floor(ratios.length / 2)].toFixed(2)}× the floor (median of the rounds)`;
  };
  console.log(
    `first render (to the next frame): ${show(first)}, ${times('firstRender')}  (goal ≤ 500 ms)`,
  );
  console.log(`  floor, the same DOM as static HTML: ${show(firstFloor)}`);
  console.log(
    `filter change to PDFs (to the next frame): ${show(filter)}, ${times('filterChange')}  (goal ≤ 100 ms and ≤ 2× the floor)`,
  );
  console.log(`  floor, the same DOM as static HTML: ${show(filterFloor)}`);
  console.log(`  of which React's render and commit: ${show(stat('filterCommit'))}`);
  console.log(
    `  until the cards' menu buttons, built just after, are drawn too: ${show(stat('filterSettled'))}`,
  );
  console.log(`cards on the first page: 50; after the filter: ${measured[0].cards}`);
} finally {
  await browser?.close();
  server?.close();
  rmSync(outDir, { recursive: true, force: true });
}
