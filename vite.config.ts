import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { loadEnv, type Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import { focusTrapWatch } from './tools/vite/focusTrapWatch';

const repoRoot = fileURLToPath(new URL('.', import.meta.url));
/** The output folders whose builds the native build compiles in, each with its stamp beside it. */
const stampedDirs = ['dist', 'dist-e2e'].map((name) => resolve(repoRoot, name));

/** The desktop host and the page share the bridge's property name through this file. */
const appConfig = JSON.parse(readFileSync(resolve(repoRoot, 'config/app.json'), 'utf8')) as {
  bridgeProperty: string;
};

function listFiles(dir: string): string[] {
  return readdirSync(dir)
    .sort()
    .flatMap((name) => {
      const path = join(dir, name);
      return statSync(path).isDirectory() ? listFiles(path) : [path];
    });
}

/**
 * Writes `dist.stamp` beside `dist/` once a build into `dist/` has finished
 * (and `dist-e2e.stamp` for the test build in `dist-e2e/`): one line with a
 * digest over every output file's path and bytes. The native build keys its
 * asset catalogue on this file, so it changes exactly when the output does.
 * Builds into other folders (benchmarks) leave it alone.
 */
function distStamp(): Plugin {
  let outDir = '';
  return {
    name: 'quorvandelle-dist-stamp',
    apply: 'build',
    configResolved(config) {
      outDir = resolve(config.root, config.build.outDir);
    },
    closeBundle() {
      if (!stampedDirs.includes(outDir)) return;
      const hash = createHash('sha256');
      for (const file of listFiles(outDir)) {
        hash.update(relative(outDir, file));
        hash.update('\0');
        hash.update(readFileSync(file));
        hash.update('\0');
      }
      writeFileSync(`${outDir}.stamp`, `${hash.digest('hex')}\n`);
    },
  };
}

/** Adds the payment provider's script tag to the shell, only when its address is configured. */
function paymentScript(scriptUrl: string | undefined): Plugin {
  return {
    name: 'quorvandelle-payment-script',
    transformIndexHtml() {
      if (!scriptUrl) return [];
      return [{ tag: 'script', attrs: { async: true, src: scriptUrl }, injectTo: 'head' }];
    },
  };
}

/** The modules a module reaches through static imports, itself included. */
function staticClosure(
  start: string,
  importsOf: (id: string) => readonly string[],
  into = new Set<string>(),
): Set<string> {
  const waiting = [start];
  while (waiting.length > 0) {
    const id = waiting.pop()!;
    if (into.has(id)) continue;
    into.add(id);
    waiting.push(...importsOf(id));
  }
  return into;
}

/**
 * Every signed-in screen shows inside the frame, so what the frame's module
 * needs (beyond what the entry brings) comes as one file with it rather than
 * as the dozens of small shared chunks the split would make: a page opened
 * at a signed-in address asks for a few files instead of 45 over the
 * browser's six connections.
 */
function frameChunk(): (
  id: string,
  meta: { getModuleInfo: (id: string) => { importedIds: readonly string[] } | null },
) => string | undefined {
  const entry = resolve(repoRoot, 'web/app/main.tsx');
  const frame = resolve(repoRoot, 'web/app/layouts/MainLayout.tsx');
  let loadedFirst: Set<string> | undefined;
  let members: Set<string> | undefined;
  return (id, { getModuleInfo }) => {
    if (!loadedFirst || !members) {
      const importsOf = (module: string) => getModuleInfo(module)?.importedIds ?? [];
      const first = staticClosure(entry, importsOf);
      loadedFirst = first;
      members = new Set(
        [...staticClosure(frame, importsOf)].filter((module) => !first.has(module)),
      );
    }
    // A manual chunk takes the dependencies it is not told about, so the
    // entry's own modules are named too, to stay where they were.
    if (loadedFirst.has(id)) return 'index';
    return members.has(id) ? 'frame' : undefined;
  };
}

export default defineConfig(({ mode }) => {
  const env = loadEnv(mode, repoRoot, 'VITE_');
  return {
    root: 'web',
    envDir: repoRoot,
    publicDir: false,
    plugins: [
      react(),
      focusTrapWatch(),
      paymentScript(env.VITE_STRIPE_SCRIPT_URL?.trim()),
      distStamp(),
    ],
    define: {
      __HOST_BRIDGE_PROPERTY__: JSON.stringify(appConfig.bridgeProperty),
    },
    build: {
      // The end-to-end test build (with the page's test hooks) goes to a
      // folder of its own, so building it never touches dist/.
      outDir: mode === 'e2e' ? '../dist-e2e' : '../dist',
      emptyOutDir: true,
      assetsDir: 'assets',
      chunkSizeWarningLimit: 600,
      rollupOptions: { output: { manualChunks: frameChunk() } },
      // The post embed's module loads its script loader with a require()
      // inside an ES module; without this the bundle keeps the bare call
      // and the embed fails at run time.
      commonjsOptions: { transformMixedEsModules: true },
    },
    // The map document's worker loads jsPDF, whose optional parts load on demand.
    worker: { format: 'es' as const },
    server: { port: 5173, strictPort: true },
    test: {
      root: '.',
      include: ['web/**/*.test.{ts,tsx}', 'tools/vite/**/*.test.ts'],
      environment: 'jsdom',
      setupFiles: ['web/test/setup.ts'],
      css: false,
      restoreMocks: true,
      // Well above the waits' own 20 s limit, so a slow test on a busy machine
      // fails by what it waited for, not by the clock.
      testTimeout: 90000,
    },
  };
});
