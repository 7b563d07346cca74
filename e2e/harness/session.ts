import { launchBrowser, type BlockedRequest, type Browser, type BrowserOptions } from './browser';
import { ChromiumDriver, engine, type Driver } from './driver';
import {
  compiledServicesPort,
  missingPieces,
  missingTestBuild,
  missingWebKitPieces,
  pageOrigin,
  repoRoot,
  serveBinary,
  serveTestBuildBinary,
} from './paths';
import { readdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { Serve } from './serve';
import { Standin, type StandinOptions } from './standin';
import { launchWebKitApp } from './webkit';

/** One end-to-end run: a fresh stand-in, the served web client and a page in this run's engine. */
export interface Session {
  standin: Standin;
  driver: Driver;
  close: () => Promise<void>;
  /** The unexpected outside requests so far; each was refused. */
  outsideRequests: () => BlockedRequest[];
  /** Throws, listing them, when the page tried to reach any outside address. */
  assertNoOutsideTraffic: () => void;
  /**
   * Ends the page shown now and waits until the stand-in has taken the last
   * request it sent, so that a phase that starts afresh (a reset, another
   * user, a visitor) sees none of the old page's calls. The window then shows
   * a style sheet of the app's origin: no script runs there, and with
   * `signOut` the origin's stored session is cleared from it.
   */
  leavePage: (options?: { signOut?: boolean }) => Promise<void>;
}

/** A file of the served build that is no page: a document on the app's origin that runs nothing. */
function inertDocument(build: 'dist' | 'dist-e2e'): string {
  const sheet = readdirSync(resolve(repoRoot, build, 'assets')).find((name) => name.endsWith('.css'));
  if (!sheet) throw new Error(`no style sheet in ${build}/assets`);
  return `${pageOrigin}/assets/${sheet}`;
}

async function leavePage(driver: Driver, standin: Standin, inert: string, signOut = false): Promise<void> {
  await driver.goto(inert);
  await standin.waitForQuiet();
  if (signOut) {
    await driver.evaluate(() => {
      localStorage.clear();
      sessionStorage.clear();
    });
  }
}

/** A session in Chromium, for the specs that use Playwright beyond the driver. */
export interface ChromiumSession extends Session {
  browser: Browser;
  driver: ChromiumDriver;
}

/** Null when Chromium and the served build are there; else the text that explains the skip. */
export const chromiumSkipReason: string | null = missingPieces();

/** Null when everything this run's engine needs is built; else the text that explains the skip. */
export const skipReason: string | null = engine === 'webkit' ? missingWebKitPieces() : chromiumSkipReason;

/**
 * The same for specs that start their session with `testBuild`. The WebKit
 * runs always serve the test build: the program that can be driven is built
 * with it.
 */
export const testBuildSkipReason: string | null = engine === 'webkit' ? skipReason : missingTestBuild();

export interface SessionOptions extends StandinOptions, BrowserOptions {
  /**
   * Serve the client's test build, whose page offers the data layer to the
   * spec on `window.qvTestHooks`, instead of the production build.
   */
  testBuild?: boolean;
}

function outsideTrafficCheck(blocked: () => BlockedRequest[]) {
  return () => {
    const list = blocked();
    if (list.length > 0) {
      const lines = list.map((b) => `${b.method} ${b.url} (${b.kind})`).join('\n  ');
      throw new Error(`the page tried to reach outside addresses:\n  ${lines}`);
    }
  };
}

export async function startSession(options: SessionOptions = {}): Promise<Session> {
  return engine === 'webkit' ? startWebKitSession(options) : startChromiumSession(options);
}

export async function startChromiumSession(options: SessionOptions = {}): Promise<ChromiumSession> {
  const reason = options.testBuild ? missingTestBuild() : chromiumSkipReason;
  if (reason) throw new Error(reason);
  const standin = await Standin.start(options);
  let serve: Serve | undefined;
  let browser: Browser | undefined;
  try {
    serve = await Serve.start(options.testBuild ? serveTestBuildBinary : serveBinary);
    browser = await launchBrowser(standin.origin, options);
  } catch (error) {
    await serve?.stop();
    await standin.stop();
    throw error;
  }
  const running = browser;
  const served = serve;
  const outsideRequests = () => running.blocked;
  const driver = new ChromiumDriver(running.page);
  return {
    standin,
    browser: running,
    driver,
    outsideRequests,
    assertNoOutsideTraffic: outsideTrafficCheck(outsideRequests),
    leavePage: (leave) =>
      leavePage(driver, standin, inertDocument(options.testBuild ? 'dist-e2e' : 'dist'), leave?.signOut),
    close: async () => {
      await running.close();
      await served.stop();
      await standin.stop();
    },
  };
}

/**
 * The desktop program itself under WebKitWebDriver. The page calls its
 * compiled-in services address, so the stand-in listens there.
 */
async function startWebKitSession(options: SessionOptions): Promise<Session> {
  if (skipReason) throw new Error(skipReason);
  const standin = await Standin.start({ ...options, port: compiledServicesPort });
  try {
    const app = await launchWebKitApp(options);
    return {
      standin,
      driver: app.driver,
      outsideRequests: app.blocked,
      assertNoOutsideTraffic: outsideTrafficCheck(app.blocked),
      leavePage: (leave) => leavePage(app.driver, standin, inertDocument('dist-e2e'), leave?.signOut),
      close: async () => {
        try {
          await app.close();
        } finally {
          await standin.stop();
        }
      },
    };
  } catch (error) {
    await standin.stop();
    throw error;
  }
}
