import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { chromiumBinary, compiledServicesOrigin } from './paths';

export interface BlockedRequest {
  url: string;
  method: string;
  kind: string;
}

/** Flags that keep the browser's own background traffic off the network. */
const quietFlags = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-dev-shm-usage',
  '--no-first-run',
  '--no-default-browser-check',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-default-apps',
  '--disable-sync',
  '--disable-domain-reliability',
  '--disable-client-side-phishing-detection',
  '--disable-breakpad',
  '--metrics-recording-only',
  '--no-pings',
  '--disable-features=Translate,OptimizationHints,MediaRouter,AutofillServerCommunication,CertificateTransparencyComponentUpdater',
  // Only loopback names resolve, so nothing the page or the browser tries
  // can leave the machine even if it slipped past the request routing.
  '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1',
];

export function isLoopback(url: URL): boolean {
  const host = url.hostname;
  return host === 'localhost' || host === '[::1]' || /^127\.\d+\.\d+\.\d+$/.test(host);
}

export interface Browser {
  context: BrowserContext;
  page: Page;
  /** Every unexpected request to a non-loopback address; each was aborted. */
  blocked: BlockedRequest[];
  /** Outside requests a test declared expected (embeds, link probes); also aborted. */
  expectedBlocked: BlockedRequest[];
  close: () => Promise<void>;
}

export interface BrowserOptions {
  /**
   * Outside addresses a test knows the page will try (a pasted link's embed
   * or reachability probe). They are aborted like every other outside
   * request, but kept apart so they do not fail the test. A test that wants
   * such a probe to succeed fulfils it with its own `page.route`.
   */
  expectedOutside?: (url: URL) => boolean;
  /**
   * The desktop window only: the system opener that the program finds on
   * its PATH exits with this status, as one that finds no browser does,
   * instead of writing the link down and succeeding.
   */
  failingOpener?: number;
}

/**
 * Chromium with a fresh profile. Loopback requests go through, those the web
 * client addresses to its compiled-in services address go to this run's
 * stand-in instead, and anything else is aborted and recorded.
 */
export async function launchBrowser(standinOrigin: string, options: BrowserOptions = {}): Promise<Browser> {
  const profileDir = mkdtempSync(join(tmpdir(), 'qv-e2e-profile-'));
  const context = await chromium.launchPersistentContext(profileDir, {
    executablePath: chromiumBinary,
    headless: true,
    args: quietFlags,
    serviceWorkers: 'block',
    viewport: { width: 1280, height: 800 },
  });
  const blocked: BlockedRequest[] = [];
  const expectedBlocked: BlockedRequest[] = [];
  const record = (url: URL, entry: BlockedRequest) =>
    (options.expectedOutside?.(url) ? expectedBlocked : blocked).push(entry);

  await context.route('**/*', async (route) => {
    const request = route.request();
    const url = new URL(request.url());
    if (url.protocol !== 'http:' && url.protocol !== 'https:') {
      await route.continue();
      return;
    }
    if (!isLoopback(url)) {
      record(url, { url: request.url(), method: request.method(), kind: request.resourceType() });
      await route.abort('blockedbyclient');
      return;
    }
    if (url.origin === compiledServicesOrigin) {
      await route.continue({ url: standinOrigin + request.url().slice(compiledServicesOrigin.length) });
      return;
    }
    await route.continue();
  });
  await context.routeWebSocket(/.*/, (socket) => {
    const url = new URL(socket.url());
    if (isLoopback(url)) {
      socket.connectToServer();
      return;
    }
    record(url, { url: socket.url(), method: 'GET', kind: 'websocket' });
    void socket.close();
  });

  const page = context.pages()[0] ?? (await context.newPage());
  return {
    context,
    page,
    blocked,
    expectedBlocked,
    close: async () => {
      await context.close();
      rmSync(profileDir, { recursive: true, force: true });
    },
  };
}
