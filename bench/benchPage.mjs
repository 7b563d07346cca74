// What the page benches share: a production build of one bench page into a
// scratch folder, a loopback server for it, and a headless Chromium that
// resolves no name but loopback.
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import react from '@vitejs/plugin-react';
import { chromium } from 'playwright-core';
import { build } from 'vite';

const repoRoot = new URL('..', import.meta.url).pathname;
const types = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
};

/**
 * Builds `bench/<folder>` in production mode and serves it on loopback.
 * Answers { origin, close }; close stops the server and removes the build.
 */
export async function servedBenchPage(folder) {
  const appConfig = JSON.parse(readFileSync(join(repoRoot, 'config/app.json'), 'utf8'));
  const outDir = mkdtempSync(join(tmpdir(), `qv-${folder}-bench-`));
  const removeBuild = () => rmSync(outDir, { recursive: true, force: true });
  try {
    await build({
      configFile: false,
      root: join(repoRoot, 'bench', folder),
      mode: 'production',
      logLevel: 'error',
      plugins: [react()],
      define: { __HOST_BRIDGE_PROPERTY__: JSON.stringify(appConfig.bridgeProperty) },
      // A profiled run keeps the code's own names.
      build: {
        outDir,
        emptyOutDir: true,
        chunkSizeWarningLimit: 4000,
        minify: process.env.QV_BENCH_PROFILE ? false : 'esbuild',
      },
    });
  } catch (error) {
    removeBuild();
    throw error;
  }
  const server = createServer((request, response) => {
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
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => {
      server.close();
      removeBuild();
    },
  };
}

/** A headless Chromium (QV_CHROMIUM or the system's) that resolves loopback alone. */
export function launchBenchBrowser() {
  return chromium.launch({
    executablePath: process.env.QV_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'],
  });
}
