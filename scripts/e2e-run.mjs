#!/usr/bin/env node
// Runs the end-to-end suite for one engine (QV_E2E_ENGINE, as `npm run e2e`
// and `npm run e2e:webkit` do), then gives each file that failed one more run
// of its own: a file starts its own stand-in, page server and browser, so the
// second run begins from nothing the first one left. A browser engine that
// dies under load (WebKitGTK's web process has) then costs a file's run, not
// the suite's. What failed on the first run is printed either way, by file
// and test, so a file that needed its second run stays visible. Arguments
// are Vitest's file filters, as for `npm run e2e -- FILTER`.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';

const root = new URL('..', import.meta.url).pathname;
const engine = process.env.QV_E2E_ENGINE === 'webkit' ? 'WebKitGTK' : 'Chromium';
const scratch = mkdtempSync(join(tmpdir(), 'qv-e2e-'));

/** Runs Vitest on `files` (all when empty); gives the files with a failure and their failed tests. */
function run(files, label) {
  const report = join(scratch, `${label}.json`);
  const result = spawnSync(
    'npx',
    [
      'vitest',
      'run',
      '-c',
      'e2e/vitest.config.ts',
      '--reporter=default',
      '--reporter=json',
      `--outputFile.json=${report}`,
      ...files,
    ],
    { cwd: root, stdio: 'inherit', env: process.env },
  );
  let parsed;
  try {
    parsed = JSON.parse(readFileSync(report, 'utf8'));
  } catch {
    // No report: Vitest itself failed (configuration, start-up), nothing to retry.
    return { status: result.status ?? 1, failed: null };
  }
  const failed = parsed.testResults
    .filter((file) => file.status === 'failed')
    .map((file) => ({
      path: file.name,
      file: relative(join(root, 'e2e'), file.name),
      tests: file.assertionResults
        .filter((test) => test.status === 'failed')
        .map((test) => test.fullName || test.title),
      message: file.assertionResults.length === 0 ? file.message : '',
    }));
  return { status: result.status ?? 1, failed };
}

function describe(failures) {
  return failures
    .map(({ file, tests, message }) =>
      [`  ${file}`, ...tests.map((test) => `    - ${test}`), ...(message ? [`    ${message}`] : [])].join('\n'),
    )
    .join('\n');
}

let exitCode = 0;
try {
  const first = run(process.argv.slice(2), 'first');
  if (first.status !== 0) {
    if (!first.failed || first.failed.length === 0) {
      exitCode = first.status || 1;
    } else {
      console.log(`\n== ${engine}: ${first.failed.length} file(s) failed on the first run:\n${describe(first.failed)}`);
      console.log(`== ${engine}: running them once more, each from a fresh start`);
      const second = run(
        first.failed.map(({ path }) => path),
        'second',
      );
      if (second.status === 0) {
        console.log(`\n== ${engine}: passed on the second run (failed on the first):\n${describe(first.failed)}`);
      } else {
        console.log(`\n== ${engine}: failed again on the second run:\n${describe(second.failed ?? first.failed)}`);
        exitCode = second.status || 1;
      }
    }
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
process.exit(exitCode);
