// Builds the web client into a scratch folder and prints the brotli-compressed
// size of the scripts and style sheets that two entry points load: the login
// screen, and the signed-in home route (its screen and the layout with the
// header on top). Beside the login screen's figure: its goal and its floor,
// React and the router alone drawing one form (bench/bundlefloor), built in
// the same run. With --page it also opens /login of the build in headless
// Chromium and prints what the page fetched before its first contentful
// paint, and when the support widget's files came.
// Usage: node bench/web-bundle.mjs [--page]   (--page inside a network namespace of one's own)
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import react from '@vitejs/plugin-react';
import { build } from 'vite';
import { launchBenchBrowser } from './benchPage.mjs';

const loginGoalBytes = 170_000;
const withPage = process.argv.includes('--page');
const outDir = mkdtempSync(join(tmpdir(), 'qv-bundle-'));
const floorDir = mkdtempSync(join(tmpdir(), 'qv-bundle-floor-'));

const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
const brotliSize = (dir, file) =>
  brotliCompressSync(readFileSync(join(dir, file)), {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11 },
  }).length;
const isCode = (file) => file.endsWith('.js') || file.endsWith('.css');

/** Serves `dir` on loopback, every other path answered with its index.html, as the host does. */
async function serve(dir) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    let file = join(dir, path);
    if (!file.startsWith(dir) || !statSync(file, { throwIfNoEntry: false })?.isFile())
      file = join(dir, 'index.html');
    response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

try {
  await build({
    configFile: new URL('../vite.config.ts', import.meta.url).pathname,
    logLevel: 'error',
    build: { outDir, emptyOutDir: true, manifest: true },
  });
  await build({
    configFile: false,
    root: new URL('./bundlefloor', import.meta.url).pathname,
    mode: 'production',
    logLevel: 'error',
    plugins: [react()],
    build: { outDir: floorDir, emptyOutDir: true },
  });

  const manifest = JSON.parse(readFileSync(join(outDir, '.vite', 'manifest.json'), 'utf8'));
  const entry = Object.keys(manifest).find((key) => manifest[key].isEntry);
  const moduleOf = (suffix) => {
    const key = Object.keys(manifest).find((candidate) => candidate.endsWith(suffix));
    if (!key) throw new Error(`No module ${suffix} in the build`);
    return key;
  };
  /** A chunk the build names itself (the frame's), which no one module stands for. */
  const chunkNamed = (name) => {
    const key = Object.keys(manifest).find((candidate) => manifest[candidate].name === name);
    if (!key) throw new Error(`No chunk named ${name} in the build`);
    return key;
  };

  /** Files a chunk needs before it runs: itself, its static imports and their style sheets. */
  const filesOf = (key, seen = new Set()) => {
    if (seen.has(key)) return [];
    seen.add(key);
    const chunk = manifest[key];
    return [
      chunk.file,
      ...(chunk.css ?? []),
      ...(chunk.imports ?? []).flatMap((imported) => filesOf(imported, seen)),
    ];
  };

  const sizesOf = (dir, files) => {
    const sizes = files.map((file) => ({ file, size: brotliSize(dir, file) }));
    const sum = (kind) =>
      sizes.filter(({ file }) => file.endsWith(kind)).reduce((total, { size }) => total + size, 0);
    return {
      js: sum('.js'),
      css: sum('.css'),
      total: sum('.js') + sum('.css'),
      count: files.length,
    };
  };
  const line = ({ js, css, total, count }) =>
    `${kb(total)} brotli (js ${kb(js)}, css ${kb(css)}) in ${count} files`;

  const report = (label, keys, budgetBytes) => {
    const sizes = sizesOf(outDir, [...new Set(keys.flatMap((key) => filesOf(key)))]);
    const budget = budgetBytes
      ? `; budget ${budgetBytes / 1000} KB (${kb(budgetBytes)}): ${sizes.total <= budgetBytes ? 'within' : 'OVER'}`
      : '';
    console.log(`${label}: ${line(sizes)}${budget}`);
    return sizes;
  };

  const login = report('login screen', [entry]);
  const floor = sizesOf(
    floorDir,
    readdirSync(join(floorDir, 'assets'))
      .filter(isCode)
      .map((file) => join('assets', file)),
  );
  console.log(
    `  goal ${loginGoalBytes / 1000} KB (${kb(loginGoalBytes)}): ${login.total <= loginGoalBytes ? 'met' : 'missed'}; floor, React and the router drawing one form: ${line(floor)}, ${(login.total / floor.total).toFixed(2)}× the floor`,
  );
  report(
    'signed-in home',
    [entry, moduleOf('features/home/HomePage.tsx'), chunkNamed('frame')],
    300_000,
  );

  if (withPage) {
    const widget = new Set(filesOf(moduleOf('shared/support/localChatWidget.ts')));
    for (const file of filesOf(entry)) widget.delete(file);
    const served = await serve(outDir);
    const browser = await launchBenchBrowser();
    try {
      const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
      await page.goto(`${served.origin}/login`, { waitUntil: 'load' });
      // The widget is asked for after the paint: wait until it has come.
      await page.waitForFunction(
        (names) =>
          names.every((name) =>
            performance.getEntriesByType('resource').some((entry) => entry.name.endsWith(name)),
          ),
        [...widget],
        { timeout: 60000 },
      );
      const { paint, resources } = await page.evaluate(() => ({
        paint: performance.getEntriesByName('first-contentful-paint')[0]?.startTime,
        resources: performance
          .getEntriesByType('resource')
          .map((entry) => ({ name: entry.name, startTime: entry.startTime })),
      }));
      const fileOf = (url) => new URL(url).pathname.slice(1);
      const before = resources.filter((r) => r.startTime < paint && isCode(fileOf(r.name)));
      const sizes = sizesOf(outDir, [...new Set(before.map((r) => fileOf(r.name)))]);
      console.log(
        `login page in headless Chromium: first contentful paint at ${paint.toFixed(0)} ms; scripts and sheets asked for before it: ${line(sizes)}; goal: ${sizes.total <= loginGoalBytes ? 'met' : 'missed'}`,
      );
      for (const file of widget) {
        const asked = resources.find((r) => fileOf(r.name) === file);
        console.log(
          `  support widget's ${file}: asked for at ${asked.startTime.toFixed(0)} ms, ${asked.startTime < paint ? 'BEFORE' : 'after'} the paint`,
        );
      }
    } finally {
      await browser.close();
      served.close();
    }
  }
} finally {
  rmSync(outDir, { recursive: true, force: true });
  rmSync(floorDir, { recursive: true, force: true });
}
