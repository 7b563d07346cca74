import { expect, it } from 'vitest';
import { describeWithSession } from './harness/describeWithSession';
import { poll, type Driver } from './harness/driver';
import { pageOrigin } from './harness/paths';
import type { Standin } from './harness/standin';
import { openResource, signInWithSpace } from './workspace/openSpace';

const password = 'long enough secret';

/** Threads on the crowded resource, and how many of them each seeding account posts. */
const threadCount = 3000;
const threadsPerAccount = 200;

async function api(standin: Standin, token: string, method: string, path: string, body?: unknown) {
  const answer = await standin.call(method, path, token, body);
  if (answer.status >= 300) throw new Error(`${method} ${path}: ${answer.status} ${JSON.stringify(answer.body)}`);
  return answer.body as { data?: unknown };
}

/** Runs `work` over `items`, `width` at a time. */
async function inTurn<T>(items: T[], width: number, work: (item: T) => Promise<unknown>) {
  let next = 0;
  await Promise.all(
    Array.from({ length: width }, async () => {
      while (next < items.length) await work(items[next++]!);
    }),
  );
}

/** Opens the notes pane unless the workspace shows it already. */
async function openNotes(page: Driver): Promise<void> {
  await poll('the notes pane', async () => {
    if ((await page.getByLabel('Close comments').count()) > 0) return true;
    // Pressed in the page: a progress toast of the analysis may lie over the tab.
    await page.evaluate(() => document.querySelector<HTMLButtonElement>('button.graph-tab-comments')?.click());
    return undefined;
  });
}

/** Opens the resource's workspace and its notes; resolves with the milliseconds until a thread showed. */
async function timeToFirstThread(page: Driver, spaceId: string, resourceId: string, empty: boolean) {
  const started = Date.now();
  await openResource(page, spaceId, resourceId);
  await openNotes(page);
  if (empty) await page.getByText('No notes yet').waitFor();
  else await page.locator('.hub-right-panel-thread').first().waitFor({ timeout: 60000 });
  return Date.now() - started;
}

describeWithSession('a resource with thousands of notes', {}, (session) => {
  it('shows its first notes at once and stays usable while the rest arrive', async () => {
    const page = session.driver;
    const { standin } = session;
    await page.setViewportSize({ width: 1500, height: 950 });
    await page.goto(`${pageOrigin}/login`);
    await page.evaluate(() => localStorage.clear());
    const space = await signInWithSpace(page, standin, 'crowd-owner@example.test', [
      { title: 'Crowded article', url: 'https://articles.example.test/crowded' },
      { title: 'Quiet article', url: 'https://articles.example.test/quiet' },
    ]);
    const crowded = space.resources[0]!;
    const quiet = space.resources[1]!;

    // Readers of the shared space post the threads, each within what one account may post.
    const seeders = Array.from({ length: threadCount / threadsPerAccount }, (_, i) => `crowd-${i}@example.test`);
    await api(standin, space.ownerToken, 'POST', `/spaces/${space.id}/share`, {
      sharingSetting: { isPublic: false, sharedUsers: seeders, sharedTeams: [] },
    });
    const posts: { token: string; n: number }[] = [];
    for (const [i, email] of seeders.entries()) {
      const { sessionJwt } = await standin.signUp(email, `Reader ${i}`, password);
      for (let n = 0; n < threadsPerAccount; n += 1) posts.push({ token: sessionJwt, n: i * threadsPerAccount + n });
    }
    await inTurn(posts, 8, ({ token, n }) =>
      api(standin, token, 'POST', '/threads', {
        resourceId: crowded.id,
        positionX: 0,
        positionY: 0,
        comment: `Crowd note ${n}`,
      }),
    );

    // The floor: the same road to a resource without notes.
    const floor = await timeToFirstThread(page, space.id, quiet.id, true);
    const before = Math.max(0, ...(await standin.requests()).map((request) => request.seq));
    const shown = await timeToFirstThread(page, space.id, crowded.id, false);
    console.log(
      `notes of a resource with ${threadCount} threads: first thread after ${shown} ms; ` +
        `the same road to a resource without notes: ${floor} ms`,
    );

    // Usable while the list fills: a comment shows its actions, and a new note goes out.
    await page.evaluate(() => document.querySelector<HTMLElement>('.hub-right-panel-msg')!.focus());
    await page.locator('.hub-right-panel-msg-hover-bar-visible').waitFor();
    await page.getByPlaceholder('Add a note...').fill('A note among thousands');
    await page.press('Enter');
    // The most recent notes are always drawn, just above the composer.
    await page.locator('.hub-right-panel-thread').getByText('A note among thousands').waitFor();
    await poll('the new note on the back end', async () => {
      const listed = (await api(standin, space.ownerToken, 'GET', `/threads/resource/${crowded.id}`)) as {
        data?: unknown[];
        pagination?: { total?: number };
      };
      return (listed.pagination?.total ?? listed.data?.length ?? 0) > threadCount ? true : undefined;
    });

    // Only the rows near the view are drawn, and only their reactions asked for.
    const drawn = await page.evaluate(() => document.querySelectorAll('.hub-right-panel-thread').length);
    expect(drawn).toBeGreaterThan(0);
    expect(drawn).toBeLessThan(threadCount / 10);
    const reactionCalls = (await standin.requests()).filter(
      (request) => request.seq > before && /\/comments\/[^/]+\/reactions$/.test(request.path),
    );
    // The drawn rows, and those a new note pushed out of the last ones.
    expect(reactionCalls.length).toBeGreaterThan(0);
    expect(reactionCalls.length).toBeLessThan(threadCount / 10);

    // Scrolling to the end of the drawn rows draws more of them.
    await page.evaluate(() => {
      const content = document.querySelector('.hub-right-panel-content')!;
      content.scrollTop = content.scrollHeight;
    });
    await poll('more rows as the list scrolls', async () =>
      (await page.evaluate(() => document.querySelectorAll('.hub-right-panel-thread').length)) > drawn ? true : undefined,
    );
  });
});
