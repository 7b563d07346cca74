// Builds the web client into a scratch folder and prints the brotli-compressed
// size of the scripts and style sheets that two entry points load: the login
// screen, and the signed-in home route (its screen and the layout with the header on top).
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { build } from 'vite';

const outDir = mkdtempSync(join(tmpdir(), 'qv-bundle-'));

try {
  await build({
    configFile: new URL('../vite.config.ts', import.meta.url).pathname,
    logLevel: 'error',
    build: { outDir, emptyOutDir: true, manifest: true },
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

  const brotliSize = (file) =>
    brotliCompressSync(readFileSync(join(outDir, file)), {
      params: { [constants.BROTLI_PARAM_QUALITY]: 11 },
    }).length;

  const report = (label, keys, budgetBytes) => {
    const files = [...new Set(keys.flatMap((key) => filesOf(key)))];
    const sizes = files.map((file) => ({ file, size: brotliSize(file) }));
    const sum = (kind) =>
      sizes.filter(({ file }) => file.endsWith(kind)).reduce((total, { size }) => total + size, 0);
    const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
    const total = sum('.js') + sum('.css');
    const budget = budgetBytes
      ? `; budget ${budgetBytes / 1000} KB (${kb(budgetBytes)}): ${total <= budgetBytes ? 'within' : 'OVER'}`
      : '';
    console.log(
      `${label}: ${kb(total)} brotli (js ${kb(sum('.js'))}, css ${kb(sum('.css'))}) in ${files.length} files${budget}`,
    );
  };

  report('login screen', [entry]);
  report(
    'signed-in home',
    [entry, moduleOf('features/home/HomePage.tsx'), chunkNamed('frame')],
    300_000,
  );
} finally {
  rmSync(outDir, { recursive: true, force: true });
}
