import { launchBrowser, type Browser, type BrowserOptions } from './browser';
import { missingPieces, missingTestBuild, serveBinary, serveTestBuildBinary } from './paths';
import { Serve } from './serve';
import { Standin, type StandinOptions } from './standin';

/** One end-to-end run: a fresh stand-in, the served web client and a browser. */
export interface Session {
  standin: Standin;
  browser: Browser;
  close: () => Promise<void>;
  /** Throws, listing them, when the page tried to reach any outside address. */
  assertNoOutsideTraffic: () => void;
}

/** Null when everything needed is built; else the text that explains the skip. */
export const skipReason: string | null = missingPieces();

/** The same for specs that start their session with `testBuild`. */
export const testBuildSkipReason: string | null = missingTestBuild();

export interface SessionOptions extends StandinOptions, BrowserOptions {
  /**
   * Serve the client's test build, whose page offers the data layer to the
   * spec on `window.qvTestHooks`, instead of the production build.
   */
  testBuild?: boolean;
}

export async function startSession(options: SessionOptions = {}): Promise<Session> {
  const reason = options.testBuild ? testBuildSkipReason : skipReason;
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
  return {
    standin,
    browser: running,
    assertNoOutsideTraffic: () => {
      if (running.blocked.length > 0) {
        const list = running.blocked.map((b) => `${b.method} ${b.url} (${b.kind})`).join('\n  ');
        throw new Error(`the page tried to reach outside addresses:\n  ${list}`);
      }
    },
    close: async () => {
      await running.close();
      await served.stop();
      await standin.stop();
    },
  };
}
