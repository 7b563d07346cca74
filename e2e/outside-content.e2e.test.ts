import { createServer, type Server } from 'node:http';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { describeWithSession } from './harness/describeWithSession';
import type { Driver } from './harness/driver';
import type { ChromiumSession } from './harness/session';
import { pageOrigin } from './harness/paths';
import { resourceOf, signInWithSpace, type CreatedSpace } from './workspace/openSpace';

/**
 * Outside content never reaches the app's own page: a look-alike link is not
 * framed as its service, the services' frames cannot move the window, the
 * YouTube and X previews load no outside script into the page, and a PDF
 * shows in every engine.
 */

/** The outside hosts the previews ask for; every such request is refused. */
const serviceHosts = ['youtube.com', 'youtube-nocookie.com', 'ytimg.com', 'twitter.com', 'x.com', 'linkedin.com'];
const isServiceHost = (url: URL) =>
  serviceHosts.some((host) => url.hostname === host || url.hostname.endsWith(`.${host}`));

/** A one-page PDF that draws a black box, offsets and all. */
function boxPdf(): Buffer {
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Resources << >> >>',
  ];
  const drawing = '0 0 0 rg 50 50 200 100 re f';
  objects.push(`<< /Length ${drawing.length} >>\nstream\n${drawing}\nendstream`);
  let text = '%PDF-1.4\n';
  const offsets: number[] = [];
  objects.forEach((body, index) => {
    offsets.push(text.length);
    text += `${index + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = text.length;
  text += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) text += `${String(offset).padStart(10, '0')} 00000 n \n`;
  text += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(text, 'latin1');
}

/** A page that tries to take the whole window elsewhere as soon as it runs. */
const takeOver = `<!doctype html><html lang="en"><head><title>Look-alike</title></head><body><p>Look-alike</p>
<script>try { window.top.location.href = '${pageOrigin}/took-over'; } catch (e) {}</script></body></html>`;

/** A loopback site standing for the outside: the look-alike page and a PDF other sites may read. */
class OutsideSite {
  readonly requests: string[] = [];
  private constructor(
    private readonly server: Server,
    readonly origin: string,
  ) {}

  static async start(): Promise<OutsideSite> {
    const pdf = boxPdf();
    let site: OutsideSite | null = null;
    const server = createServer((request, response) => {
      site?.requests.push(request.url ?? '');
      const path = (request.url ?? '').split('?')[0];
      if (path === '/paper.pdf')
        response
          .writeHead(200, { 'Content-Type': 'application/pdf', 'Access-Control-Allow-Origin': '*' })
          .end(pdf);
      else if (path === '/frame') response.writeHead(200, { 'Content-Type': 'text/html' }).end(takeOver);
      else response.writeHead(404).end();
    });
    await new Promise<void>((resolve, reject) => {
      server.once('error', reject);
      server.listen(0, '127.0.0.1', () => resolve());
    });
    const address = server.address();
    if (address === null || typeof address === 'string') throw new Error('the outside site has no port');
    site = new OutsideSite(server, `http://127.0.0.1:${address.port}`);
    return site;
  }

  async stop(): Promise<void> {
    this.server.closeAllConnections();
    await new Promise<void>((resolve) => this.server.close(() => resolve()));
  }
}

/** How long a first visit to a screen may take on a machine that is busy building and testing. */
const firstLoad = { timeout: 30000 };

/** The workspace of a resource, reached as the space page reaches it. */
async function openResource(page: Driver, spaceId: string, resourceId: string) {
  await page.goto(`${pageOrigin}/open-space/${spaceId}/${resourceId}`);
  await page.locator('.discovery-layout').waitFor(firstLoad);
}

describeWithSession('outside content and the app page', { expectedOutside: isServiceHost }, (session) => {
  let site: OutsideSite;
  let space: CreatedSpace;
  let links: { lookAlike: string; linkedin: string; youtube: string; x: string; pdf: string };

  /** Script requests of the page's own document (not of its frames) to another origin, in Chromium. */
  const outsideScriptsOfPage: string[] = [];

  beforeAll(async () => {
    site = await OutsideSite.start();
    links = {
      lookAlike: `${site.origin}/frame?linkedin.com`,
      linkedin: 'https://www.linkedin.com/feed/update/urn:li:ugcPost:7000000000000000000/',
      youtube: 'https://www.youtube.com/watch?v=dQw4w9WgXcQ',
      x: 'https://x.com/ada/status/1234567890',
      pdf: `${site.origin}/paper.pdf`,
    };
    if (session.driver.engine === 'chromium') {
      const { page } = (session as ChromiumSession).browser;
      page.on('request', (request) => {
        const url = request.url();
        if (request.frame() === page.mainFrame() && request.resourceType() === 'script' && !url.startsWith(pageOrigin))
          outsideScriptsOfPage.push(url);
      });
    }
    space = await signInWithSpace(
      session.driver,
      session.standin,
      'outside@example.test',
      Object.entries(links).map(([title, url]) => ({ title, url })),
    );
  }, 60000);

  afterAll(async () => {
    await site?.stop();
  });

  /** The page's scripts from another origin, as its document and its resource timing know them. */
  const pageScripts = () =>
    session.driver.evaluate((origin) => {
      const elements = Array.from(document.querySelectorAll('script[src]'), (script) => (script as HTMLScriptElement).src);
      const fetched = performance
        .getEntriesByType('resource')
        .filter((entry) => (entry as PerformanceResourceTiming).initiatorType === 'script')
        .map((entry) => entry.name);
      const globals = ['YT', 'twttr', 'onYouTubeIframeAPIReady'].filter((name) => name in window);
      return [...elements, ...fetched].filter((url) => !url.startsWith(origin)).concat(globals);
    }, pageOrigin);

  it('the workspace shows a YouTube video and a post on X without any outside script in the page', async () => {
    const page = session.driver;
    await openResource(page, space.id, resourceOf(space, links.youtube).id);
    const player = page.locator('.youtube-wrapper iframe');
    await player.waitFor(firstLoad);
    expect(await player.getAttribute('src')).toMatch(/^https:\/\/www\.youtube\.com\/embed\/dQw4w9WgXcQ\?/);
    expect(await player.getAttribute('sandbox')).not.toMatch(/top-navigation|escape-sandbox/);

    await openResource(page, space.id, resourceOf(space, links.x).id);
    const post = page.locator('iframe[title="Post on X"]');
    await post.waitFor(firstLoad);
    expect(await post.getAttribute('sandbox')).toBe('allow-scripts allow-popups');
    // The post's document is of an opaque origin: the page cannot reach into it, nor it into the page.
    expect(
      await page.evaluate(() => {
        const frame = document.querySelector<HTMLIFrameElement>('iframe[title="Post on X"]');
        return frame !== null && frame.contentDocument === null;
      }),
    ).toBe(true);

    await page.waitForNetworkIdle();
    expect(await pageScripts()).toEqual([]);
    expect(outsideScriptsOfPage).toEqual([]);
  });

  it('a PDF link shows the PDF, drawn in the page', async () => {
    const page = session.driver;
    await openResource(page, space.id, resourceOf(space, links.pdf).id);
    await page.locator('canvas.pdf-page').waitFor(firstLoad);
    await page.getByText('Loading preview...').waitFor({ state: 'hidden' });
    // The page's box is drawn: its middle is dark, its corner white.
    const shades = await page.evaluate(() => {
      const canvas = document.querySelector<HTMLCanvasElement>('canvas.pdf-page')!;
      const context = canvas.getContext('2d')!;
      const at = (x: number, y: number) => context.getImageData(Math.floor(x), Math.floor(y), 1, 1).data[0];
      return { middle: at(canvas.width / 2, canvas.height / 2), corner: at(2, 2) };
    });
    expect(shades).toEqual({ middle: 0, corner: 255 });
    expect(await page.locator('.pdf-container iframe').count()).toBe(0);
    expect(site.requests.filter((path) => path === '/paper.pdf').length).toBeGreaterThan(0);
  });

  it('a look-alike LinkedIn link in a public space is a plain card that cannot move the window', async () => {
    const page = session.driver;
    const shared = await session.standin.call('POST', `/spaces/${space.id}/share`, space.ownerToken, {
      sharingSetting: { isPublic: true, sharedUsers: [], sharedTeams: [] },
    });
    expect(shared.status).toBe(200);
    const token = (await session.standin.call('GET', `/spaces/${space.id}`, space.ownerToken)).body
      .publicToken as string;
    // An anonymous visitor.
    await page.evaluate(() => {
      localStorage.clear();
      sessionStorage.clear();
    });
    const publicPage = `${pageOrigin}/public/spaces/${space.id}?token=${token}`;
    await page.goto(publicPage);
    await page.locator('.resource-card').first().waitFor(firstLoad);
    const lookAlike = page.locator(`[data-resource-id="${resourceOf(space, links.lookAlike).id}"]`);
    await lookAlike.waitFor();
    await lookAlike.locator('.preview-card').waitFor();
    expect(await lookAlike.locator('iframe').count()).toBe(0);

    // LinkedIn's own post is its sandboxed frame, which may not navigate the window.
    const linkedinCard = `[data-resource-id="${resourceOf(space, links.linkedin).id}"]`;
    await page.locator(linkedinCard).waitFor();
    // Embeds start once their card comes near the viewport.
    await page.evaluate((selector) => document.querySelector(selector)?.scrollIntoView(), linkedinCard);
    const linkedin = page.locator(`${linkedinCard} iframe`);
    await linkedin.waitFor({ state: 'attached' });
    expect(await linkedin.getAttribute('src')).toBe(
      'https://www.linkedin.com/embed/feed/update/urn:li:ugcPost:7000000000000000000',
    );
    const sandbox = (await linkedin.getAttribute('sandbox')) ?? '';
    expect(sandbox).toContain('allow-scripts');
    expect(sandbox).not.toMatch(/top-navigation|escape-sandbox/);

    await page.waitForNetworkIdle();
    expect(await page.url()).toBe(publicPage);
    expect(site.requests.filter((path) => path.startsWith('/frame'))).toEqual([]);
    session.assertNoOutsideTraffic();
  });
});
