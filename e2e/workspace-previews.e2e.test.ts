import type { Route } from 'playwright-core';
import { beforeAll, expect, it } from 'vitest';
import { accessibilityViolations } from './harness/axe';
import { describeWithChromiumSession } from './harness/describeWithSession';
import { pageOrigin } from './harness/paths';
import { openResource, resourceOf, signInWithSpace, type CreatedSpace } from './workspace/openSpace';

/**
 * The preview of every link kind, opened from a space. The outside services
 * are answered by request routing with small fixtures (Chromium only).
 */

const video = 'dQw4w9WgXcQ';
const links = {
  youtube: `https://www.youtube.com/watch?v=${video}`,
  x: 'https://x.com/ada/status/1234567890',
  linkedin: 'https://www.linkedin.com/feed/update/urn:li:ugcPost:7000000000000000000/',
  notion: 'https://www.notion.so/team/Reading-notes-0123abcd',
  googleDoc: 'https://docs.google.com/document/d/1AbCdEf/edit',
  pdf: 'https://papers.example.test/paper.pdf',
  github: 'https://github.com/ada/notes/blob/main/README.md',
  page: 'https://blog.example.test/post',
  stalledPdf: 'https://stalled.example.test/report.pdf',
  stalledPage: 'https://stalled.example.test/post',
  stalledVideo: 'https://www.youtube.com/watch?v=stalledVid0',
};

const fixturePage = (text: string, script = '') =>
  `<!doctype html><html lang="en"><head><title>${text}</title></head><body><p>${text}</p>${script}</body></html>`;

/**
 * A stand-in for YouTube's player frame: it answers the page's call with
 * its ready news and writes every seek it is told into its document.
 */
const fakePlayerFrame = `<!doctype html><html lang="en"><head><title>Player</title></head><body><p>Player fixture</p><script>
var page = new URLSearchParams(location.search).get('origin') || '*';
function tell(news) { news.id = 1; news.channel = 'widget'; parent.postMessage(JSON.stringify(news), page); }
addEventListener('message', function (event) {
  var message; try { message = JSON.parse(event.data); } catch (e) { return; }
  if (message.event === 'listening') {
    tell({ event: 'initialDelivery', info: { duration: 600, currentTime: 0, playerState: -1 } });
    tell({ event: 'onReady' });
  } else if (message.event === 'command' && message.func === 'seekTo') {
    var line = document.createElement('p');
    line.textContent = 'Seek to ' + message.args[0];
    document.body.appendChild(line);
    tell({ event: 'infoDelivery', info: { currentTime: message.args[0] } });
  }
});
</script></body></html>`;

/** A stand-in for X's widget script: it turns the post's quote into the post. */
const fakeWidgets = `
document.querySelectorAll('blockquote.twitter-tweet').forEach(function (quote) {
  var id = quote.querySelector('a').href.split('/').pop();
  var post = document.createElement('p');
  post.textContent = 'Post ' + id + ' on X';
  quote.replaceWith(post);
});`;

// The frame notes in its own document that it has tried, so the test waits
// for the attempt rather than for a while.
const topNavigationAttempt = `<script>
try { window.top.location.href = '${pageOrigin}/took-over'; } catch (e) {}
var tried = document.createElement('p');
tried.textContent = 'Top navigation tried';
document.body.appendChild(tried);
</script>`;

async function fulfil(route: Route) {
  const url = new URL(route.request().url());
  const html = (body: string) => route.fulfill({ status: 200, contentType: 'text/html', body });
  const script = (body: string) => route.fulfill({ status: 200, contentType: 'text/javascript', body });
  // A player frame that never comes.
  if (url.hostname === 'www.youtube.com' && url.pathname.startsWith('/embed/stalledVid0')) return new Promise<void>(() => {});
  if (url.hostname === 'www.youtube.com' && url.pathname.startsWith('/embed/')) return html(fakePlayerFrame);
  if (url.hostname === 'platform.twitter.com') return script(fakeWidgets);
  if (url.hostname === 'www.linkedin.com') return html(fixturePage('LinkedIn post fixture'));
  if (url.hostname === 'www.notion.so') return html(fixturePage('Notion page fixture'));
  if (url.hostname === 'docs.google.com' && url.pathname === '/viewer')
    return html(fixturePage(`Viewer of ${url.searchParams.get('url')}`));
  if (url.hostname === 'docs.google.com') return html(fixturePage('Google document fixture'));
  if (url.hostname === 'papers.example.test') return html(fixturePage('PDF fixture'));
  if (url.hostname === 'blog.example.test') return html(fixturePage('Blog post fixture', topNavigationAttempt));
  // A host that takes the request and never answers it.
  if (url.hostname === 'stalled.example.test') return new Promise<void>(() => {});
  return route.fallback();
}

const outsideHosts = new Set([
  'www.youtube.com',
  'platform.twitter.com',
  'www.linkedin.com',
  'www.notion.so',
  'docs.google.com',
  'papers.example.test',
  'blog.example.test',
  'stalled.example.test',
]);

describeWithChromiumSession('previews of every link kind', (session) => {
  let space: CreatedSpace;

  beforeAll(async () => {
    await session.browser.page.route(
      (url) => outsideHosts.has(url.hostname),
      (route) => fulfil(route),
    );
    space = await signInWithSpace(
      session.driver,
      session.standin,
      'previews@example.test',
      Object.entries(links).map(([title, url]) => ({ title, url })),
    );
  });

  const frameText = async (title: string, text: string) => {
    const page = session.driver;
    const frame = page.locator(`iframe[title="${title}"]`);
    await frame.waitFor();
    expect(await frame.getAttribute('sandbox')).toBe('allow-same-origin allow-scripts allow-popups allow-forms');
    expect(await frame.getAttribute('referrerpolicy')).toBe('no-referrer');
    await page.frameLocator(`iframe[title="${title}"]`).getByText(text).waitFor();
  };

  it.each([
    ['notion', 'Notion Page Preview', 'Notion page fixture'],
    ['googleDoc', 'Google Document Preview', 'Google document fixture'],
    ['pdf', 'Content Preview', 'PDF fixture'],
    [
      'github',
      'GitHub File Preview',
      'Viewer of https://raw.githubusercontent.com/ada/notes/main/README.md',
    ],
  ] as const)('a %s link is framed as "%s"', async (kind, title, text) => {
    await openResource(session.driver, space.id, resourceOf(space, links[kind]).id);
    await frameText(title, text);
    // The address line under the frame.
    await session.driver.getByText(links[kind], { exact: true }).waitFor();
  });

  it('a web page is framed, and cannot send the window elsewhere', async () => {
    const page = session.driver;
    await openResource(page, space.id, resourceOf(space, links.page).id);
    await frameText('Webpage Preview', 'Blog post fixture');
    await page.frameLocator('iframe[title="Webpage Preview"]').getByText('Top navigation tried').waitFor();
    // A navigation the frame had started would be a request of the window.
    await page.waitForNetworkIdle();
    expect(new URL(await page.url()).pathname).toBe(`/open-space/${space.id}/${resourceOf(space, links.page).id}`);
  });

  it('a post on X and one on LinkedIn show through their embeds', async () => {
    const page = session.driver;
    await openResource(page, space.id, resourceOf(space, links.x).id);
    // The post is built by the widget script inside its own sandboxed frame. Chromium may
    // give that frame a process of its own whose requests routing does not always see, so
    // the test checks the frame and not the widget's drawing.
    const post = page.locator('iframe[title="Post on X"]');
    await post.waitFor();
    expect(await post.getAttribute('sandbox')).toBe('allow-scripts allow-popups');
    expect(await post.getAttribute('srcdoc')).toContain('https://platform.twitter.com/widgets.js');

    await openResource(page, space.id, resourceOf(space, links.linkedin).id);
    const embed = page.locator('.linkedin-embed-container iframe');
    await embed.waitFor();
    expect(await embed.getAttribute('src')).toBe(
      'https://www.linkedin.com/embed/feed/update/urn:li:ugcPost:7000000000000000000',
    );
    await page.frameLocator('.linkedin-embed-container iframe').getByText('LinkedIn post fixture').waitFor();
  });

  it('a video plays in the YouTube viewer, its highlight markers seek it, and the directory lists the space', async () => {
    const page = session.driver;
    await openResource(page, space.id, resourceOf(space, links.youtube).id);
    const player = page.locator('.youtube-wrapper iframe');
    await player.waitFor();
    expect(await player.getAttribute('src')).toMatch(new RegExp(`^https://www\\.youtube\\.com/embed/${video}\\?`));
    await page.frameLocator('.youtube-wrapper iframe').getByText('Player fixture').waitFor();
    await page.getByText('Loading preview...').waitFor({ state: 'hidden' });
    await page.waitForFunction(
      () => document.querySelector('.youtube-wrapper iframe')?.getAttribute('referrerpolicy') === 'strict-origin-when-cross-origin',
      null,
    );

    // The markers stand over the video in the wide pane once the analysis is in.
    await page.getByRole('button', { name: 'Expand panel' }).click();
    const marker = page.locator('.highlight-marker').first();
    await marker.waitFor({ timeout: 20000 });
    await marker.click();
    await page.frameLocator('.youtube-wrapper iframe').getByText(/^Seek to \d/).waitFor();

    expect(
      await accessibilityViolations(page, [
        { rule: 'label-content-name-mismatch', selector: 'button.graph-tab-comments' },
      ]),
    ).toEqual([]);

    await page.getByRole('tab', { name: 'Directory' }).click();
    const directory = page.locator('.preview-directory');
    for (const title of Object.keys(links)) await directory.getByText(title, { exact: true }).waitFor();
    await directory.getByText('notion', { exact: true }).click();
    await page.waitForURL(new RegExp(`/open-space/${space.id}/${resourceOf(space, links.notion).id}$`));
    await page.locator('iframe[title="Notion Page Preview"]').waitFor();
    expect(session.outsideRequests()).toEqual([]);
  });

  it('a PDF whose file never comes stops saying "Loading preview..." and offers a new try and to open it outside', async () => {
    const page = session.driver;
    await openResource(page, space.id, resourceOf(space, links.stalledPdf).id);
    await page.getByText('Loading preview...').waitFor();
    // The pane gives up on it after its time limit.
    const failure = page.locator('.pdf-error[role="alert"]');
    await failure.waitFor({ timeout: 30000 });
    expect(await failure.textContent()).toContain('This PDF could not be loaded.');
    await page.getByText('Loading preview...').waitFor({ state: 'hidden' });
    await failure.getByRole('button', { name: 'Open in new tab' }).waitFor();
    expect(await page.locator('.pdf-container iframe, .pdf-document').count()).toBe(0);
    // A new try asks for the file afresh, and waits for it again.
    await failure.getByRole('button', { name: 'Try again' }).click();
    await page.getByText('Loading preview...').waitFor();
    await failure.waitFor({ state: 'hidden' });
    await failure.waitFor({ timeout: 30000 });
  });
  it.each([
    ['web page', 'stalledPage', 'This page could not be loaded.', 'iframe[title="Webpage Preview"]'],
    ['video', 'stalledVideo', 'This video could not be loaded.', '.youtube-wrapper iframe'],
  ] as const)(
    'a %s that never comes is given up with a word of it, a new try and "Open in new tab", its loading text readable meanwhile',
    async (_, kind, text, content) => {
      const page = session.driver;
      await openResource(page, space.id, resourceOf(space, links[kind]).id);
      await page.getByText('Loading preview...').waitFor();
      // Readable over the frame's white: the text stands on a dark ground.
      const ground = await page
        .locator('.preview-loading-text')
        .evaluate((element) => getComputedStyle(element).backgroundColor);
      const alpha = Number(/rgba?\((?:[\d.]+, ){3}([\d.]+)\)/.exec(ground)?.[1] ?? (ground.startsWith('rgb(') ? 1 : 0));
      expect(alpha, ground).toBeGreaterThanOrEqual(0.6);

      const failure = page.locator('.preview-load-error[role="alert"]');
      await failure.waitFor({ timeout: 30000 });
      expect(await failure.textContent()).toContain(text);
      await page.getByText('Loading preview...').waitFor({ state: 'hidden' });
      await failure.getByRole('button', { name: 'Open in new tab' }).waitFor();
      expect(await page.locator(content).count()).toBe(0);
      // A new try loads it afresh and waits for it again.
      await failure.getByRole('button', { name: 'Try again' }).click();
      await page.getByText('Loading preview...').waitFor();
      await page.locator(content).waitFor();
      await failure.waitFor({ timeout: 30000 });
    },
  );
});
