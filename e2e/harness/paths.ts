import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = resolve(fileURLToPath(new URL('.', import.meta.url)), '..', '..');

/** The programs the harness drives; each can be pointed elsewhere for a run. */
export const standinBinary = process.env.QV_STANDIN_BINARY ?? resolve(repoRoot, 'build/standin/qv-standin');
export const serveBinary = process.env.QV_SERVE_BINARY ?? resolve(repoRoot, 'build/src/qv-serve');
/** The same host serving the client's test build, whose page carries the test hooks. */
export const serveTestBuildBinary =
  process.env.QV_SERVE_E2E_BINARY ?? resolve(repoRoot, 'build/src/qv-serve-e2e');
export const chromiumBinary = process.env.QV_CHROMIUM ?? '/usr/bin/chromium';
/** The desktop program built to be driven (the client's test build, automation allowed), and its driver. */
export const automationBinary =
  process.env.QV_AUTOMATION_BINARY ?? resolve(repoRoot, 'build/src/quorvandelle-automation');
export const webKitWebDriverBinary = process.env.QV_WEBKIT_WEBDRIVER ?? '/usr/bin/WebKitWebDriver';

/** The address the web client is built to call for every local service. */
export const compiledServicesOrigin = 'http://127.0.0.1:8790';

/** The port of that address; the WebKit runs start the stand-in there. */
export const compiledServicesPort = Number(new URL(compiledServicesOrigin).port);

/** The page's own origin: the desktop host's asset server. */
export const pageOrigin = 'http://localhost:9527';

/** Why the end-to-end run cannot start on this machine, or null when it can. */
export function missingPieces(): string | null {
  const missing: string[] = [];
  if (!existsSync(standinBinary)) missing.push(`the stand-in back end (${standinBinary}; build target qv-standin)`);
  if (!existsSync(serveBinary)) missing.push(`the serve-only host (${serveBinary}; build target qv-serve)`);
  if (!existsSync(resolve(repoRoot, 'dist/index.html'))) missing.push('the web client build (dist/; npm run build)');
  if (!existsSync(chromiumBinary)) missing.push(`Chromium (${chromiumBinary})`);
  return missing.length === 0 ? null : `end-to-end tests skipped, missing: ${missing.join('; ')}`;
}

/**
 * Why the specs that drive the page's test hooks cannot run, or null when
 * they can: everything the other specs need, plus the host built with the
 * client's test build.
 */
export function missingTestBuild(): string | null {
  const missing = missingPieces();
  if (missing) return missing;
  if (existsSync(serveTestBuildBinary)) return null;
  return (
    `end-to-end tests of the test build skipped, missing: the host with the test build (${serveTestBuildBinary}; ` +
    'run `npm run build:e2e`, then configure and build target qv-serve-e2e, as scripts/build.sh does)'
  );
}

/** Why the WebKit runs cannot start, or null when they can. */
export function missingWebKitPieces(): string | null {
  const missing: string[] = [];
  if (!existsSync(standinBinary)) missing.push(`the stand-in back end (${standinBinary}; build target qv-standin)`);
  if (!existsSync(automationBinary)) {
    missing.push(
      `the desktop program for automation (${automationBinary}; run \`npm run build:e2e\`, then build target quorvandelle-automation)`,
    );
  }
  if (!existsSync(webKitWebDriverBinary)) missing.push(`WebKitWebDriver (${webKitWebDriverBinary}; Debian package webkit2gtk-driver)`);
  if (!process.env.DISPLAY) missing.push('a display (run under xvfb-run)');
  return missing.length === 0 ? null : `WebKit end-to-end tests skipped, missing: ${missing.join('; ')}`;
}
