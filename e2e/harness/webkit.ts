import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BlockedRequest, BrowserOptions } from './browser';
import { OutsideProxy } from './outsideProxy';
import { automationBinary, pageOrigin, webKitWebDriverBinary } from './paths';
import { isAnswering, startChild, waitForHttp, type Child } from './processes';
import { WebDriverSession, WebKitDriver } from './webdriver';

async function freePort(): Promise<number> {
  const server = createServer();
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', () => resolve()));
  const address = server.address();
  await new Promise<void>((resolve) => server.close(() => resolve()));
  if (address === null || typeof address === 'string') throw new Error('no free port');
  return address.port;
}

/** The processes a process started (Linux only: its /proc entry lists them). */
function childProcesses(pid: number | undefined): number[] {
  if (pid === undefined) return [];
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

function isRunning(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/** Ends a process and waits (a few seconds at most) until it is gone. */
async function endProcess(pid: number): Promise<void> {
  if (!isRunning(pid)) return;
  process.kill(pid, 'SIGTERM');
  const deadline = Date.now() + 5000;
  while (isRunning(pid) && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 50));
  if (isRunning(pid)) process.kill(pid, 'SIGKILL');
}

/** WebKit's helper processes may still write to the profile a moment after the program ended. */
function removeProfile(profile: string) {
  try {
    rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  } catch (error) {
    console.warn(`could not remove the WebKit profile ${profile}: ${String(error)}`);
  }
}

export interface WebKitApp {
  driver: WebKitDriver;
  /** Every unexpected request to a non-loopback address; the proxy refused each. */
  blocked: () => BlockedRequest[];
  close: () => Promise<void>;
}

/**
 * The desktop program in a fresh profile, started by WebKitWebDriver, which
 * serves the page on its own port 9527 and sends everything outside loopback
 * to a proxy that refuses and records it.
 */
export async function launchWebKitApp(options: BrowserOptions = {}): Promise<WebKitApp> {
  if (await isAnswering(`${pageOrigin}/`)) {
    throw new Error(`something already answers on ${pageOrigin}; stop it before running the end-to-end tests`);
  }
  const profile = mkdtempSync(join(tmpdir(), 'qv-e2e-webkit-'));
  // Links the page hands to the system browser are written down here, not
  // opened: a test run never starts a browser of the machine's own.
  const bin = join(profile, 'bin');
  mkdirSync(bin);
  const opened = join(profile, 'opened.txt');
  const failing =
    options.failingOpener === undefined
      ? ''
      : `printf 'xdg-open: no method available for opening %s\\n' "$1" >&2\nexit ${Math.trunc(options.failingOpener)}\n`;
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n${failing}`, {
    mode: 0o755,
  });
  const proxy = await OutsideProxy.start();
  let webDriver: Child | undefined;
  try {
    const port = await freePort();
    webDriver = startChild(webKitWebDriverBinary, [`--port=${port}`], {
      ...process.env,
      PATH: `${bin}:${process.env.PATH ?? '/usr/bin:/bin'}`,
      XDG_DATA_HOME: join(profile, 'data'),
      XDG_CACHE_HOME: join(profile, 'cache'),
      XDG_CONFIG_HOME: join(profile, 'config'),
      // Mesa's shader cache would be written to the profile while it is removed.
      MESA_SHADER_CACHE_DISABLE: 'true',
    });
    const driverOrigin = `http://127.0.0.1:${port}`;
    await waitForHttp(`${driverOrigin}/status`, 10000);
    const session = await WebDriverSession.create(driverOrigin, {
      'webkitgtk:browserOptions': { binary: automationBinary, args: [`--outside-proxy=${proxy.origin}`] },
    });
    const driver = new WebKitDriver(session);
    await driver.setViewportSize({ width: 1280, height: 800 });
    const running = webDriver;
    return {
      driver,
      blocked: () =>
        proxy.requests.filter((request) => {
          const url = URL.canParse(request.url) ? new URL(request.url) : null;
          return !(url && options.expectedOutside?.(url));
        }),
      close: async () => {
        // The driver ends the program with the session, but not always (a
        // session whose page is mid-load), and never when the driver itself is
        // stopped: the program's own process is ended here too.
        const programs = childProcesses(running.process.pid);
        await session.end().catch(() => undefined);
        for (const pid of programs) await endProcess(pid);
        await running.stop();
        await proxy.stop();
        removeProfile(profile);
      },
    };
  } catch (error) {
    await webDriver?.stop();
    await proxy.stop();
    removeProfile(profile);
    throw new Error(`${String(error)}\n${webDriver?.output() ?? ''}`);
  }
}
