import { beforeEach, expect, it } from 'vitest';
import { endlessMotionInSoftware, finiteAnimationsEnded, measureAtRest } from './harness/animations';
import { accessibilityViolations } from './harness/axe';
import { describeWithSession } from './harness/describeWithSession';
import { engine, type Driver } from './harness/driver';
import { pageOrigin } from './harness/paths';
import type { ChromiumSession, Session } from './harness/session';
import { shot } from './harness/shots';
import { fillSignInForm } from './harness/signInForm';
import { toastShown, watchToasts } from './harness/toasts';

const password = 'long enough secret';

/** The outside hosts the pasted links and their cards' embeds live on; none is ever reached. */
const outsideHosts = ['example.test', 'youtube.com', 'ytimg.com'];
const isOutsideHost = (url: URL) =>
  outsideHosts.some((host) => url.hostname === host || url.hostname.endsWith(`.${host}`));

/**
 * Links the assistant accepts. In Chromium, links of a made-up site whose
 * reachability probes this spec answers; the WebKit runs cannot answer a
 * request, so there the links are YouTube videos, which the assistant
 * trusts without a probe.
 */
const pastedLinks =
  engine === 'chromium'
    ? ['https://articles.example.test/focus', 'https://articles.example.test/rituals']
    : ['https://www.youtube.com/watch?v=aaaaaaaaaa1', 'https://www.youtube.com/watch?v=aaaaaaaaaa2'];

async function signIn(page: Driver, email: string) {
  await page.goto(`${pageOrigin}/login`);
  await fillSignInForm(page, email, 'Reader', password);
  await toastShown(page, 'Login successful!');
  await page.waitForNetworkIdle();
}


async function chooseFromAddLinks(page: Driver, entry: 'Add Links' | 'Add Playlist' | 'Create Space') {
  await page.getByRole('combobox', { name: 'Add Links' }).click();
  const option = page.getByRole('option', { name: entry });
  await option.waitFor();
  // The menu takes clicks once it has grown in.
  await finiteAnimationsEnded(page);
  await option.click();
}

/**
 * Clicks a control of the conversation. WebDriver scrolls an element only
 * just into view, which can leave it under the input area fixed to the
 * window's bottom while the list still glides; a user scrolls it up first,
 * and so does this.
 */
async function clickInConversation(page: Driver, name: string) {
  const button = page.getByRole('button', { name });
  await button.waitFor();
  await finiteAnimationsEnded(page);
  await page.evaluate((label) => {
    const target = [...document.querySelectorAll('.chat-messages button')].find(
      (element) => element.textContent?.trim() === label,
    );
    target?.scrollIntoView({ block: 'center' });
  }, name);
  await button.click();
}

interface Account {
  jwt: string;
  userId: string;
}

/** The name of the control that has the keyboard focus: its label, else its text. */
const focusedName = (page: Driver) =>
  page.evaluate(() => {
    const element = document.activeElement as HTMLElement | null;
    return element?.getAttribute('aria-label') || element?.textContent?.trim() || '';
  });

/** The controls that Tab reaches in `steps` presses. */
async function tabStops(page: Driver, steps: number): Promise<Set<string>> {
  const reached = new Set<string>();
  for (let step = 0; step < steps; step += 1) {
    await page.press('Tab');
    reached.add(await focusedName(page));
  }
  return reached;
}

/** Presses Tab until `name` has the focus, at most `steps` times. */
async function tabTo(page: Driver, name: string, steps: number): Promise<void> {
  for (let step = 0; step < steps; step += 1) {
    await page.press('Tab');
    if ((await focusedName(page)) === name) return;
  }
  throw new Error(`Tab never reached ${name}`);
}

async function createSpace(session: Session, account: Account, title: string) {
  const created = await session.standin.call('POST', '/spaces', account.jwt, {
    userId: account.userId,
    title,
    description: '',
    resources: [],
  });
  expect(created.status).toBe(201);
  return created.body as { id: string };
}

async function spacesOf(session: Session, account: Account) {
  const answer = await session.standin.call(
    'GET',
    `/spaces/user/${account.userId}?viewMode=all&page=1&limit=100`,
    account.jwt,
  );
  const body = answer.body as { data?: unknown } | unknown[];
  return (Array.isArray(body) ? body : (body as { data: unknown[] }).data) as {
    id: string;
    title: string;
    resources?: { link: string }[];
  }[];
}

describeWithSession(
  'the link-organizer assistant',
  { analysisStepMs: 150, expectedOutside: isOutsideHost },
  (session) => {
    // The stand-in keeps its accounts and spaces across resets: each test has an account of its own.
    let account: Account;
    let email = '';
    let accounts = 0;

    beforeEach(async () => {
      await session.leavePage({ signOut: true });
      await session.standin.reset();
      if (engine === 'chromium') {
        // The made-up site answers the assistant's probes; its pages are never reached.
        const { page } = (session as ChromiumSession).browser;
        await page.unrouteAll();
        await page.route(
          (url) => url.hostname.endsWith('.example.test'),
          (route) => route.fulfill({ status: 200, contentType: 'text/html', body: '<p>article</p>' }),
        );
      }
      accounts += 1;
      email = `reader${accounts}@example.test`;
      const signedUp = await session.standin.signUp(email, 'Reader', password);
      account = { jwt: signedUp.sessionJwt, userId: signedUp.user.userId };
    });

    it('creates a space by conversation from the header\'s "Create Space"', async () => {
      const page = session.driver;
      await createSpace(session, account, 'Jazz Theory');
      await signIn(page, email);
      await page.goto(`${pageOrigin}/`);
      await page.getByPlaceholder('Search or create space...').waitFor();

      await chooseFromAddLinks(page, 'Create Space');
      await page.waitForURL(`${pageOrigin}/create-space`);
      await page.getByText('What should we call your new space?').waitFor();
      expect(await accessibilityViolations(page)).toEqual([]);

      await page.getByPlaceholder('Enter space name').fill('Reading list');
      await page.press('Enter');
      await page
        .getByText(
          'Perfect! "Reading list" is a great name. Share your links with me - I\'ll validate and organize them for you! 💡',
        )
        .waitFor();
      await page.getByPlaceholder('Paste new links here...').fill(pastedLinks.join(' '));
      await page.press('Enter');

      // The clean batch is saved on its own; the page then opens the new space.
      await page.waitForURL(/\/open-space\/[^/?]+$/);
      const created = (await spacesOf(session, account)).find((space) => space.title === 'Reading list');
      expect(created?.resources?.map((resource) => resource.link).sort()).toEqual([...pastedLinks].sort());
      expect(await page.url()).toBe(`${pageOrigin}/open-space/${created!.id}`);
      await page.getByRole('heading', { name: 'Reading list' }).waitFor();
      session.assertNoOutsideTraffic();
    });

    it('expands a known playlist from "Add Playlist" into its videos, saved as one playlist of the new space', async () => {
      const page = session.driver;
      // (A user without any space gets no opening message.)
      await createSpace(session, account, 'Reading list');
      await signIn(page, email);
      await page.goto(`${pageOrigin}/spaces`);
      await page.getByPlaceholder('Search or create space...').waitFor();

      await chooseFromAddLinks(page, 'Add Playlist');
      const dialog = page.getByRole('dialog', { name: 'Add Playlist' });
      await dialog.getByText('Please enter a space name here.').waitFor();
      await dialog.getByPlaceholder('Enter space name').fill('Harmony course');
      await page.press('Enter');
      await dialog.getByText('"Harmony course" is a great name', { exact: false }).waitFor();
      // The new space waits to be made until the message before it was seen: the dialog closes then.
      const making = await session.standin.holdNextRequest({ method: 'POST', path: '/api/v1/spaces' });
      await dialog.getByPlaceholder('Paste new links here...').fill('https://www.youtube.com/playlist?list=PLqvJazzTheory');
      await page.press('Enter');
      await dialog.getByText('Perfect! I found 3 total links after extraction. Let me validate them...').waitFor();
      await making.release();

      await page.waitForURL(/\/open-space\/[^/?]+$/);
      const created = (await spacesOf(session, account)).find((space) => space.title === 'Harmony course');
      const videos = ['qvJazzT0001', 'qvJazzT0002', 'qvJazzT0003'].map((id) => `https://www.youtube.com/watch?v=${id}`);
      expect(created?.resources?.map((resource) => resource.link).sort()).toEqual(videos);
      const playlists = (await session.standin.call('GET', `/spaces/${created!.id}/playlists`, account.jwt))
        .body as { resourceCount: number }[];
      expect(playlists.map((playlist) => playlist.resourceCount)).toEqual([3]);
      session.assertNoOutsideTraffic();
    });

    it('adds links to the open space from the header\'s "Add Links"; the cards show their analysis', async () => {
      const page = session.driver;
      const space = await createSpace(session, account, 'Reading list');
      await signIn(page, email);
      await page.goto(`${pageOrigin}/open-space/${space.id}`);
      await page.getByRole('heading', { name: 'Reading list' }).waitFor();

      await chooseFromAddLinks(page, 'Add Links');
      const dialog = page.getByRole('dialog', { name: 'Add Links' });
      await dialog.getByText('Please paste new link(s) for space "Reading list"...').waitFor();
      expect(await accessibilityViolations(page)).toEqual([]);

      // Every label the cards' analysis buttons show from here on.
      await page.evaluate(() => {
        const seen = new Set<string>();
        (window as unknown as { seenLabels: Set<string> }).seenLabels = seen;
        const look = () =>
          document.querySelectorAll('.resource-button').forEach((button) => seen.add(button.textContent ?? ''));
        new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true });
      });

      await dialog.getByPlaceholder('Paste new links here...').fill(pastedLinks.join(' '));
      await page.press('Enter');
      await page.getByText('2 resources added to "Reading list" successfully!').waitFor();
      await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
      expect(await page.url()).toBe(`${pageOrigin}/open-space/${space.id}`);

      await expect.poll(() => page.getByText('View Insights').count()).toBe(2);
      const seen = await page.evaluate(() => [
        ...(window as unknown as { seenLabels: Set<string> }).seenLabels,
      ]);
      expect(seen.some((label) => label === 'Queued' || label === 'Analyzing…')).toBe(true);
      const saved = (await spacesOf(session, account)).find((entry) => entry.id === space.id);
      expect(saved?.resources?.map((resource) => resource.link).sort()).toEqual([...pastedLinks].sort());
      session.assertNoOutsideTraffic();
    });

    it('"/new Bar" in "Add Links" on an open space makes "Bar" with the next link, leaving the open space as it was', async () => {
      const page = session.driver;
      const [held, other] = pastedLinks;
      const next =
        engine === 'chromium' ? 'https://articles.example.test/habits' : 'https://www.youtube.com/watch?v=aaaaaaaaaa3';
      const created = await session.standin.call('POST', '/spaces', account.jwt, {
        userId: account.userId,
        title: 'Reading list',
        description: '',
        resources: [{ title: 'Held', url: held }],
      });
      expect(created.status).toBe(201);
      const space = created.body as { id: string };
      await signIn(page, email);
      await page.goto(`${pageOrigin}/open-space/${space.id}`);
      await page.getByRole('heading', { name: 'Reading list' }).waitFor();

      await chooseFromAddLinks(page, 'Add Links');
      const dialog = page.getByRole('dialog', { name: 'Add Links' });
      await dialog.getByText('Please paste new link(s) for space "Reading list"...').waitFor();
      // The space holds the first link already: the batch ends in its summary instead of a save.
      await dialog.getByPlaceholder('Paste new links here...').fill(`${held} ${other}`);
      await page.press('Enter');
      await dialog.getByText('✅ 1 links are valid.', { exact: false }).waitFor();

      const messageBox = dialog.locator('.chat-input').getByLabel('Message');
      await messageBox.fill('/new Bar');
      await page.press('Enter');
      await dialog
        .getByText('Got it! I\'ll create "Bar". Now, please share your links with me - paste multiple or send one by one.')
        .waitFor();
      await messageBox.fill(next);
      await page.press('Enter');

      // Another space than the open one opens.
      const escapedId = space.id.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
      await page.waitForURL(new RegExp(`/open-space/(?!${escapedId}$)[^/?]+$`));
      const spaces = await spacesOf(session, account);
      const bar = spaces.find((entry) => entry.title === 'Bar');
      expect(bar?.resources?.map((resource) => resource.link)).toEqual([next]);
      expect(await page.url()).toBe(`${pageOrigin}/open-space/${bar!.id}`);
      const kept = spaces.find((entry) => entry.id === space.id);
      expect(kept?.resources?.map((resource) => resource.link)).toEqual([held]);
      await page.getByRole('heading', { name: 'Bar' }).waitFor();
      session.assertNoOutsideTraffic();
    });

    /** "Add Links" on the open space "Reading list", which holds the first pasted link. */
    async function openedOnReadingList() {
      const page = session.driver;
      const [held] = pastedLinks;
      const space = await session.standin.call('POST', '/spaces', account.jwt, {
        userId: account.userId,
        title: 'Reading list',
        description: '',
        resources: [{ title: 'Held', url: held }],
      });
      expect(space.status).toBe(201);
      const { id } = space.body as { id: string };
      await signIn(page, email);
      await page.goto(`${pageOrigin}/open-space/${id}`);
      await page.getByRole('heading', { name: 'Reading list' }).waitFor();
      await chooseFromAddLinks(page, 'Add Links');
      const dialog = page.getByRole('dialog', { name: 'Add Links' });
      await dialog.getByText('Please paste new link(s) for space "Reading list"...').waitFor();
      const messageBox = dialog.locator('.chat-input').getByLabel('Message');
      return { page, dialog, messageBox, id, held: held! };
    }

    /**
     * Then a batch with the link "Reading list" holds and another one ends
     * in its summary, after which commands are read again.
     */
    async function summedUpOnReadingList() {
      const opened = await openedOnReadingList();
      const { page, dialog, messageBox, held } = opened;
      await messageBox.fill(`${held} ${pastedLinks[1]}`);
      await page.press('Enter');
      await dialog.getByText('✅ 1 links are valid.', { exact: false }).waitFor();
      return opened;
    }

    /** After the save, the new space opens holding `links`; "Reading list" holds its one link still. */
    async function savedInto(title: string, links: string[], readingListId: string, held: string) {
      const page = session.driver;
      const escapedId = readingListId.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
      await page.waitForURL(new RegExp(`/open-space/(?!${escapedId}$)[^/?]+$`));
      const spaces = await spacesOf(session, account);
      const made = spaces.find((entry) => entry.title === title);
      expect(made?.resources?.map((resource) => resource.link)).toEqual(links);
      expect(await page.url()).toBe(`${pageOrigin}/open-space/${made!.id}`);
      const kept = spaces.find((entry) => entry.id === readingListId);
      expect(kept?.resources?.map((resource) => resource.link)).toEqual([held]);
      expect(spaces).toHaveLength(2);
      await page.getByRole('heading', { name: title }).waitFor();
    }

    it('a "/search" that finds nothing on the open space saves the next link into the space it names', async () => {
      const { page, dialog, messageBox, id, held } = await summedUpOnReadingList();
      const next =
        engine === 'chromium' ? 'https://articles.example.test/physics' : 'https://www.youtube.com/watch?v=aaaaaaaaaa4';
      await messageBox.fill('/search Physics');
      await page.press('Enter');
      await dialog
        .getByText('Perfect! "Physics" is a great name. Share your links with me - I\'ll validate and organize them for you! 💡')
        .waitFor();
      await messageBox.fill(next);
      await page.press('Enter');
      await savedInto('Physics', [next], id, held);
      session.assertNoOutsideTraffic();
    });

    it('after "/new Bar" on the open space, a link the open space holds goes into "Bar"', async () => {
      const { page, dialog, messageBox, id, held } = await summedUpOnReadingList();
      await messageBox.fill('/new Bar');
      await page.press('Enter');
      await dialog
        .getByText('Got it! I\'ll create "Bar". Now, please share your links with me - paste multiple or send one by one.')
        .waitFor();
      await messageBox.fill(held);
      await page.press('Enter');
      await savedInto('Bar', [held], id, held);
      session.assertNoOutsideTraffic();
    });

    /** A link the assistant accepts that no test has pasted yet. */
    const freshLink = (name: string, video: string) =>
      engine === 'chromium' ? `https://articles.example.test/${name}` : `https://www.youtube.com/watch?v=${video}`;

    for (const when of ['right after the opening', 'after a summary'] as const)
      it(`"/new Bar" with a link on the open space ${when} makes "Bar" with that link`, async () => {
        const next = freshLink('bar', 'aaaaaaaaab1');
        const summed = when === 'after a summary';
        const { page, dialog, messageBox, id, held } = summed
          ? await summedUpOnReadingList()
          : await openedOnReadingList();
        await messageBox.fill(`/new Bar ${next}`);
        await page.press('Enter');
        await dialog
          .getByText('Got it! I\'ll create "Bar". Now, please share your links with me - paste multiple or send one by one.')
          .waitFor();
        await savedInto('Bar', [next], id, held);
        session.assertNoOutsideTraffic();
      });

    it('"/search" with a link on the open space saves the link into the space picked from the suggestions', async () => {
      const next = freshLink('picked', 'aaaaaaaaab2');
      const physics = await createSpace(session, account, 'Physics notes');
      const { page, dialog, messageBox, id, held } = await openedOnReadingList();
      await messageBox.fill(`/search Physics ${next}`);
      await page.press('Enter');
      await dialog.getByText("I'll keep your 1 link for the space you pick.").waitFor();
      // Waiting for the pick, the dialog is at rest: painted in software, its top bar stands still.
      expect(await endlessMotionInSoftware(page)).toEqual([]);
      await dialog.locator('.suggested-spaces').getByRole('button', { name: 'Physics notes' }).click();
      await page.waitForURL(`${pageOrigin}/open-space/${physics.id}`);
      await page.getByRole('heading', { name: 'Physics notes' }).waitFor();
      const spaces = await spacesOf(session, account);
      expect(spaces.find((entry) => entry.id === physics.id)?.resources?.map((resource) => resource.link)).toEqual([next]);
      expect(spaces.find((entry) => entry.id === id)?.resources?.map((resource) => resource.link)).toEqual([held]);
      expect(spaces).toHaveLength(2);
      session.assertNoOutsideTraffic();
    });

    /** The create-space page with a summary of one good link and one malformed one for the new space `name`. */
    async function summedUpOnCreateSpace(name: string) {
      const page = session.driver;
      await createSpace(session, account, 'Jazz Theory');
      await signIn(page, email);
      await page.goto(`${pageOrigin}/create-space`);
      await page.getByPlaceholder('Enter space name').fill(name);
      await page.press('Enter');
      await page.getByText(`Perfect! "${name}" is a great name.`, { exact: false }).waitFor();
      const messageBox = page.locator('.chat-input').getByLabel('Message');
      await messageBox.fill(`${pastedLinks[0]} http://[bad`);
      await page.press('Enter');
      await page.getByText(`🎯 Your space "${name}" is ready!`, { exact: false }).waitFor();
      expect(await page.getByText('✅ 1 links are valid.', { exact: false }).count()).toBe(1);
      return { page, messageBox };
    }

    /** The space the create-space page opened, by its stored record. */
    async function openedSpace(title: string) {
      const page = session.driver;
      await page.waitForURL(/\/open-space\/[^/?]+$/);
      const spaces = await spacesOf(session, account);
      const made = spaces.find((entry) => entry.title === title);
      expect(await page.url()).toBe(`${pageOrigin}/open-space/${made!.id}`);
      await page.getByRole('heading', { name: title }).waitFor();
      return { made: made!, spaces };
    }

    it('a link shown valid in a summary is saved with the next one after "done"', async () => {
      const { page, messageBox } = await summedUpOnCreateSpace('Kept');
      await messageBox.fill('done');
      await page.press('Enter');
      await page
        .getByText('Got it! I\'ll create "Kept". Now, please share your links with me - paste multiple or send one by one.')
        .waitFor();
      await messageBox.fill(pastedLinks[1]!);
      await page.press('Enter');
      const { made } = await openedSpace('Kept');
      expect(made.resources?.map((resource) => resource.link)).toEqual([pastedLinks[0], pastedLinks[1]]);
      session.assertNoOutsideTraffic();
    });

    it('the late answer to "thanks a lot" after "/new Bar" changes nothing: the links go into "Bar"', async () => {
      const { page, messageBox } = await summedUpOnCreateSpace('Reading');
      // The intent of the sentence is answered only after "/new Bar" has been read.
      const classifying = await session.standin.holdNextRequest({ method: 'POST', path: '/api/v1/chat/classify' });
      await messageBox.fill('thanks a lot');
      await page.press('Enter');
      await classifying.reached();
      await messageBox.fill('/new Bar');
      await page.press('Enter');
      await page
        .getByText('Got it! I\'ll create "Bar". Now, please share your links with me - paste multiple or send one by one.')
        .waitFor();
      // The late answer arrives.
      await classifying.release();
      await page.waitForNetworkIdle();
      await messageBox.fill(pastedLinks[1]!);
      await page.press('Enter');
      const { made, spaces } = await openedSpace('Bar');
      expect(made.resources?.map((resource) => resource.link)).toEqual([pastedLinks[0], pastedLinks[1]]);
      expect(spaces.map((space) => space.title).sort()).toEqual(['Bar', 'Jazz Theory']);
      expect((await session.standin.requests()).some((r) => r.path === '/api/v1/chat/stream')).toBe(false);
      session.assertNoOutsideTraffic();
    });

    it('the dialog is closed by Escape, and the keyboard reaches each of its controls', async () => {
      const page = session.driver;
      await createSpace(session, account, 'Jazz Theory');
      await signIn(page, email);
      await page.goto(`${pageOrigin}/spaces`);
      await page.getByPlaceholder('Search or create space...').waitFor();

      await chooseFromAddLinks(page, 'Add Playlist');
      const dialog = page.getByRole('dialog', { name: 'Add Playlist' });
      await dialog.getByText('Please enter a space name here.').waitFor();
      await dialog.getByPlaceholder('Enter space name').fill('Jazz');
      await page.press('Enter');
      await dialog.getByText('I found 1 existing spaces that might be similar to "Jazz".').waitFor();
      await dialog.getByLabel('Message').fill('something');
      // The panel fills the dialog, its input area along the dialog's bottom edge.
      const paper = await dialog.boundingBox();
      const inputArea = await dialog.locator('.chat-input').boundingBox();
      expect(Math.abs(paper!.y + paper!.height - (inputArea!.y + inputArea!.height))).toBeLessThan(2);
      expect(Math.abs(paper!.width - inputArea!.width)).toBeLessThan(2);
      if (process.env.QV_SHOT) {
        const { page: raw } = (session as ChromiumSession).browser;
        await raw.screenshot({ path: '/tmp/aui-dialog.png' });
      }

      const reached = await tabStops(page, 20);
      for (const control of ['close', 'Jazz Theory→', 'Or create new space - "Jazz"', 'Message', '/new', '/search', '/reset', '➤'])
        expect([...reached]).toContain(control);

      await page.press('Escape');
      await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
      session.assertNoOutsideTraffic();
    });

    it('keeps the focus in the open dialog without a timer: a focused control that goes hands it back to the dialog', async () => {
      const page = session.driver;
      await createSpace(session, account, 'Jazz Theory');
      await signIn(page, email);
      await page.goto(`${pageOrigin}/spaces`);
      await page.getByPlaceholder('Search or create space...').waitFor();
      // Every repeating timer the page starts from here on, while it runs.
      await page.evaluate(() => {
        const running = new Map<number, number>();
        const start = window.setInterval.bind(window);
        const stop = window.clearInterval.bind(window);
        window.setInterval = ((handler: TimerHandler, ms?: number, ...rest: unknown[]) => {
          const id = start(handler, ms, ...rest);
          running.set(id, ms ?? 0);
          return id;
        }) as typeof window.setInterval;
        window.clearInterval = ((id?: number) => {
          if (id !== undefined) running.delete(id);
          stop(id);
        }) as typeof window.clearInterval;
        (window as unknown as { repeating: () => number[] }).repeating = () => [...running.values()];
      });

      await chooseFromAddLinks(page, 'Add Playlist');
      const dialog = page.getByRole('dialog', { name: 'Add Playlist' });
      await dialog.getByPlaceholder('Enter space name').waitFor();
      await dialog.getByPlaceholder('Enter space name').click();
      const repeating = await page.evaluate(() =>
        (window as unknown as { repeating: () => number[] }).repeating(),
      );
      expect(repeating.filter((ms) => ms < 1000)).toEqual([]);

      // A control that has the focus and is then taken out of the page leaves
      // the focus on the body, with no event; the dialog takes it back.
      await page.evaluate(() => {
        const paper = document.querySelector('[role="dialog"]')!;
        const control = document.createElement('button');
        control.textContent = 'going';
        paper.append(control);
        control.focus();
        control.remove();
      });
      await page.waitForFunction(() => {
        const focused = document.activeElement;
        return focused !== document.body && !!focused?.closest('.MuiDialog-root');
      }, undefined);
      await page.press('Escape');
      await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
    });

    it('offers a playlist that a free-chat reply names, checks it when asked and saves nothing on its own', async () => {
      const page = session.driver;
      const playlist = 'https://www.youtube.com/playlist?list=PLqvAssistant1';
      await createSpace(session, account, 'Jazz Theory');
      await signIn(page, email);
      await page.goto(`${pageOrigin}/create-space`);
      // A name gives the links a destination: a clean batch would be saved on its own.
      await page.getByPlaceholder('Enter space name').fill('Jazz');
      await page.press('Enter');
      await page.getByText('I found 1 existing spaces that might be similar to "Jazz".').waitFor();
      await page.getByPlaceholder('Type your message...').fill(`Could you look at ${playlist} for me`);
      await page.press('Enter');

      const creations = async () =>
        (await session.standin.requests()).filter((r) => r.method === 'POST' && r.path === '/api/v1/spaces')
          .length;
      const seeded = await creations();
      await clickInConversation(page, '🔍 Check playlist links');
      // The summary, which a batch saved on its own never shows.
      await page.getByText('🎯 Your space "Jazz" is ready!', { exact: false }).waitFor();
      await page.getByRole('button', { name: '🚀 Create Space (1 links)' }).waitFor();
      expect(await page.locator('.validated-link .link-url').textContent()).toBe(playlist);
      const requests = await session.standin.requests();
      expect(requests.some((r) => r.path === '/api/v1/chat/stream')).toBe(true);
      expect(await creations()).toBe(seeded);
      expect(await page.url()).toBe(`${pageOrigin}/create-space`);
      session.assertNoOutsideTraffic();
    });

    /**
     * Makes the account's spaces (title and links each), names a new space on
     * the create-space page, and asks for a merge with `command`, up to the
     * list of spaces to pick from.
     */
    async function mergeListShown(spaces: ReadonlyArray<readonly [string, readonly string[]]>, name: string, command: string) {
      const page = session.driver;
      for (const [title, links] of spaces) {
        const created = await session.standin.call('POST', '/spaces', account.jwt, {
          userId: account.userId,
          title,
          description: '',
          resources: links.map((url) => ({ title: url.split('/').pop(), url })),
        });
        expect(created.status).toBe(201);
      }
      await signIn(page, email);
      await page.goto(`${pageOrigin}/create-space`);
      await page.getByPlaceholder('Enter space name').fill(name);
      await page.press('Enter');
      await page.getByText(`I found 2 existing spaces that might be similar to "${name}".`).waitFor();
      const messageBox = page.locator('.chat-input').getByLabel('Message');
      await messageBox.fill(command);
      await page.press('Enter');
      await page.getByText('Great! I found 2 spaces in your account.', { exact: false }).waitFor();
      return { page, messageBox, pickList: page.locator('.available-spaces') };
    }

    /** Picks each of `titles` from the list, waiting for its mark. */
    async function pick(page: Driver, pickList: ReturnType<Driver['locator']>, titles: readonly string[]) {
      for (const title of titles) {
        await finiteAnimationsEnded(page);
        await pickList.getByRole('button', { name: title }).click();
        await pickList.getByRole('button', { name: `✓ ${title}` }).waitFor();
      }
    }

    it('merges two spaces into a new one with each of their links once, keeping both', async () => {
      const [first, shared, last] = ['https://articles.example.test/voicings', 'https://articles.example.test/modes', 'https://articles.example.test/swing'];
      const { page, messageBox, pickList } = await mergeListShown(
        [
          ['Jazz harmony', [first, shared]],
          // The same link in other letter cases is the same link.
          ['Jazz rhythm', ['https://articles.example.test/MODES', last]],
        ],
        'Jazz',
        'merge spaces',
      );
      await pick(page, pickList, ['Jazz harmony', 'Jazz rhythm']);
      // At rest with two picked, the "2 selected" badge stands still in software, as the bar does.
      await page.getByText('2 selected').waitFor();
      expect(await endlessMotionInSoftware(page)).toEqual([]);
      await clickInConversation(page, '🔗 Confirm Merge (2 spaces)');
      expect(await messageBox.inputValue()).toBe('confirm merge');
      await page.press('Enter');
      await page.getByText("Great! You've selected 2 spaces to merge. What would you like to name the new merged space?").waitFor();
      await messageBox.fill('Jazz, all of it');
      await page.press('Enter');
      await page.getByText('Into a new space called "Jazz, all of it"', { exact: false }).waitFor();
      await messageBox.fill('yes');
      await page.press('Enter');
      await page.getByText('🎉 Success! Created "Jazz, all of it" with 3 unique resources from 2 spaces!', { exact: false }).waitFor();

      // The merged space opens; the two it came from are still there, as they were.
      await page.waitForURL(/\/open-space\/[^/?]+$/);
      const spaces = await spacesOf(session, account);
      const links = (title: string) =>
        spaces.find((space) => space.title === title)?.resources?.map((resource) => resource.link.toLowerCase()).sort();
      const merged = spaces.find((space) => space.title === 'Jazz, all of it');
      expect(await page.url()).toBe(`${pageOrigin}/open-space/${merged!.id}`);
      expect(links('Jazz, all of it')).toEqual([first, shared, last].sort());
      expect(links('Jazz harmony')).toHaveLength(2);
      expect(links('Jazz rhythm')).toHaveLength(2);
      await page.getByRole('heading', { name: 'Jazz, all of it' }).waitFor();
      session.assertNoOutsideTraffic();
    });

    it('a merge named "Research notes" completes, although the name holds a command word', async () => {
      const links = ['https://articles.example.test/cells', 'https://articles.example.test/atoms'] as const;
      const { page, messageBox, pickList } = await mergeListShown(
        [
          ['Bio notes', [links[0]]],
          ['Chem notes', [links[1]]],
        ],
        'notes',
        'merge spaces',
      );
      await pick(page, pickList, ['Bio notes', 'Chem notes']);
      await messageBox.fill('confirm merge');
      await page.press('Enter');
      await page.getByText("Great! You've selected 2 spaces to merge. What would you like to name the new merged space?").waitFor();
      // "Research" holds "search": still the name, not a search.
      await messageBox.fill('Research notes');
      await page.press('Enter');
      await page.getByText('Into a new space called "Research notes"', { exact: false }).waitFor();
      await messageBox.fill('yes');
      await page.press('Enter');
      await page.getByText('🎉 Success! Created "Research notes" with 2 unique resources from 2 spaces!', { exact: false }).waitFor();

      await page.waitForURL(/\/open-space\/[^/?]+$/);
      const merged = (await spacesOf(session, account)).find((space) => space.title === 'Research notes');
      expect(merged?.resources?.map((resource) => resource.link).sort()).toEqual([...links].sort());
      expect(await page.url()).toBe(`${pageOrigin}/open-space/${merged!.id}`);
      await page.getByRole('heading', { name: 'Research notes' }).waitFor();
      session.assertNoOutsideTraffic();
    });

    it('"confirm merge" after a free-text turn between the picks merges', async () => {
      const links = ['https://articles.example.test/genes', 'https://articles.example.test/bonds'] as const;
      const { page, messageBox, pickList } = await mergeListShown(
        [
          ['Bio notes', [links[0]]],
          ['Chem notes', [links[1]]],
        ],
        'notes',
        '/merge',
      );
      await finiteAnimationsEnded(page);
      await pickList.getByRole('button', { name: 'Bio notes' }).click();
      await pickList.getByRole('button', { name: '✓ Bio notes' }).waitFor();
      // A sentence that is no command: the back end's free chat answers it.
      await messageBox.fill('hello there');
      await page.press('Enter');
      await page.locator('.message.ai:not(.streaming)').waitFor();
      await finiteAnimationsEnded(page);
      await pickList.getByRole('button', { name: 'Chem notes' }).click();
      await page.getByText('You now have 2 spaces selected. Type "confirm merge" when ready', { exact: false }).waitFor();
      await messageBox.fill('confirm merge');
      await page.press('Enter');
      await page.getByText("Great! You've selected 2 spaces to merge. What would you like to name the new merged space?").waitFor();
      await messageBox.fill('Lab notes');
      await page.press('Enter');
      await page.getByText('Into a new space called "Lab notes"', { exact: false }).waitFor();
      await messageBox.fill('yes');
      await page.press('Enter');
      await page.getByText('🎉 Success! Created "Lab notes" with 2 unique resources from 2 spaces!', { exact: false }).waitFor();

      await page.waitForURL(/\/open-space\/[^/?]+$/);
      const merged = (await spacesOf(session, account)).find((space) => space.title === 'Lab notes');
      expect(merged?.resources?.map((resource) => resource.link).sort()).toEqual([...links].sort());
      expect(await page.url()).toBe(`${pageOrigin}/open-space/${merged!.id}`);
      session.assertNoOutsideTraffic();
    });

    it('"🔗 Confirm Merge" after a free-text turn with both spaces picked merges', async () => {
      const links = ['https://articles.example.test/cells', 'https://articles.example.test/bonds'] as const;
      const { page, messageBox, pickList } = await mergeListShown(
        [
          ['Bio notes', [links[0]]],
          ['Chem notes', [links[1]]],
        ],
        'notes',
        '/merge',
      );
      await pick(page, pickList, ['Bio notes', 'Chem notes']);
      await messageBox.fill('hello there');
      await page.press('Enter');
      await page.locator('.message.ai:not(.streaming)').waitFor();
      await clickInConversation(page, '🔗 Confirm Merge (2 spaces)');
      expect(await messageBox.inputValue()).toBe('confirm merge');
      await page.press('Enter');
      await page.getByText("Great! You've selected 2 spaces to merge. What would you like to name the new merged space?").waitFor();
      await messageBox.fill('Lab notes');
      await page.press('Enter');
      await page.getByText('Into a new space called "Lab notes"', { exact: false }).waitFor();
      await messageBox.fill('yes');
      await page.press('Enter');
      await page.waitForURL(/\/open-space\/[^/?]+$/);
      const spaces = await spacesOf(session, account);
      const merged = spaces.find((space) => space.title === 'Lab notes');
      expect(merged?.resources?.map((resource) => resource.link).sort()).toEqual([...links].sort());
      expect(await page.url()).toBe(`${pageOrigin}/open-space/${merged!.id}`);
      expect(spaces).toHaveLength(3);
      session.assertNoOutsideTraffic();
    });

    /**
     * Presses the real mouse on the middle of the conversation's control that
     * `control` finds, as a user does whether or not the control takes it.
     */
    async function pressWithMouse(page: Driver, control: ReturnType<Driver['locator']>) {
      await control.waitFor();
      await finiteAnimationsEnded(page);
      const box = await control.boundingBox();
      expect(box).not.toBeNull();
      const at = { x: box!.x + box!.width / 2, y: box!.y + box!.height / 2 };
      await page.mouse([{ move: at }, 'down', 'up']);
    }

    /** Brings a control of the conversation into the middle of the list. */
    const scrollToMiddle = (page: Driver, selector: string, label: string) =>
      page.evaluate(
        ({ selector: css, label: text }) =>
          [...document.querySelectorAll(css)]
            .find((element) => element.textContent?.includes(text))
            ?.scrollIntoView({ block: 'center' }),
        { selector, label },
      );

    for (const road of ['creation', 'addition'] as const)
      it(`a suggestion pressed while the ${road} is made takes nothing; what was made is told and opened`, async () => {
        const page = session.driver;
        const bio = await createSpace(session, account, 'Bio notes');
        await createSpace(session, account, 'Chem notes');
        await signIn(page, email);
        await page.goto(`${pageOrigin}/create-space`);
        await page.getByPlaceholder('Enter space name').fill('notes');
        await page.press('Enter');
        await page.getByText('I found 2 existing spaces that might be similar to "notes".').waitFor();
        const suggestions = page.locator('.suggested-spaces');
        if (road === 'creation') {
          await clickInConversation(page, 'Or create new space - "notes"');
          await page.getByText('Got it! I\'ll create "notes".', { exact: false }).waitFor();
        } else {
          await suggestions.getByRole('button', { name: 'Bio notes' }).click();
          await page.getByText('Great choice! Space "Bio notes" is selected.', { exact: false }).waitFor();
        }
        const writing = await session.standin.holdNextRequest(
          road === 'creation'
            ? { method: 'POST', path: '/api/v1/spaces' }
            : { method: 'PUT', path: `/api/v1/spaces/${bio.id}/links` },
        );
        await page.locator('.chat-input').getByLabel('Message').fill(pastedLinks[0]!);
        await page.press('Enter');
        await writing.reached();
        await page
          .getByText(road === 'creation' ? '🚀 Creating your space now...' : '🚀 Adding your links to "Bio notes"...')
          .waitFor();

        // The earlier suggestions take no press while the write runs.
        const other = suggestions.getByRole('button', { name: road === 'creation' ? 'Bio notes' : 'Chem notes' });
        await scrollToMiddle(page, '.suggested-space', road === 'creation' ? 'Bio notes' : 'Chem notes');
        expect(await other.getAttribute('disabled')).not.toBeNull();
        await shot(page, `assistant-write-held-${road}`);
        await pressWithMouse(page, other);
        expect(await page.getByText('Great choice! Space "Chem notes"', { exact: false }).count()).toBe(0);

        await watchToasts(page);
        await writing.release();
        // (The create-space page stops showing the assistant once the space is made.)
        await toastShown(page, road === 'creation' ? 'Space created successfully!' : '1 resource added to "Bio notes" successfully!');
        await shot(page, `assistant-write-told-${road}`);
        await page.waitForURL(/\/open-space\/[^/?]+$/);
        const spaces = await spacesOf(session, account);
        const made = spaces.find((space) => space.title === (road === 'creation' ? 'notes' : 'Bio notes'));
        expect(await page.url()).toBe(`${pageOrigin}/open-space/${made!.id}`);
        expect(made?.resources?.map((resource) => resource.link)).toEqual([pastedLinks[0]]);
        expect(spaces).toHaveLength(road === 'creation' ? 3 : 2);
        expect(spaces.find((space) => space.title === 'Chem notes')?.resources ?? []).toEqual([]);
        session.assertNoOutsideTraffic();
      });

    it('while a merge is made its rows and the message box take nothing; one merged space is made and opened', async () => {
      const [harmony, rhythm] = ['https://articles.example.test/voicings', 'https://articles.example.test/swing'];
      const { page, messageBox, pickList } = await mergeListShown(
        [
          ['Jazz harmony', [harmony]],
          ['Jazz rhythm', [rhythm]],
        ],
        'Jazz',
        'merge spaces',
      );
      await pick(page, pickList, ['Jazz harmony', 'Jazz rhythm']);
      await messageBox.fill('confirm merge');
      await page.press('Enter');
      await page.getByText("Great! You've selected 2 spaces to merge.", { exact: false }).waitFor();
      await messageBox.fill('Jazz merged');
      await page.press('Enter');
      await page.getByText('Into a new space called "Jazz merged"', { exact: false }).waitFor();
      const merging = await session.standin.holdNextRequest({ method: 'POST', path: '/api/v1/spaces' });
      await messageBox.fill('yes');
      await page.press('Enter');
      await merging.reached();
      await page.getByText('🚀 Merging 2 spaces into "Jazz merged"...').waitFor();

      expect(await messageBox.getAttribute('disabled')).not.toBeNull();
      const picked = pickList.getByRole('button', { name: '✓ Jazz harmony' });
      await scrollToMiddle(page, '.available-spaces .suggested-space', 'Jazz harmony');
      expect(await picked.getAttribute('disabled')).not.toBeNull();
      await shot(page, 'assistant-merge-held');
      await pressWithMouse(page, picked);
      await merging.release();

      await page.getByText('🎉 Success! Created "Jazz merged" with 2 unique resources from 2 spaces!', { exact: false }).waitFor();
      expect(await page.getByText('Removed "Jazz harmony" from selection', { exact: false }).count()).toBe(0);
      await page.waitForURL(/\/open-space\/[^/?]+$/);
      const spaces = await spacesOf(session, account);
      const merged = spaces.filter((space) => space.title === 'Jazz merged');
      expect(merged).toHaveLength(1);
      expect(spaces).toHaveLength(3);
      expect(await page.url()).toBe(`${pageOrigin}/open-space/${merged[0]!.id}`);
      expect(merged[0]!.resources?.map((resource) => resource.link).sort()).toEqual([harmony, rhythm].sort());
      session.assertNoOutsideTraffic();
    });

    it('a merge row pressed while a playlist is checked turns to the merge, saying the playlist was left out', async () => {
      const page = session.driver;
      for (const title of ['Jazz harmony', 'Jazz rhythm']) {
        const created = await session.standin.call('POST', '/spaces', account.jwt, {
          userId: account.userId,
          title,
          description: '',
          resources: [{ title, url: `https://articles.example.test/${title.split(' ')[1]}` }],
        });
        expect(created.status).toBe(201);
      }
      await signIn(page, email);
      await page.goto(`${pageOrigin}/spaces`);
      await page.getByPlaceholder('Search or create space...').waitFor();
      await chooseFromAddLinks(page, 'Add Playlist');
      const dialog = page.getByRole('dialog', { name: 'Add Playlist' });
      await dialog.getByPlaceholder('Enter space name').fill('Jazz');
      await page.press('Enter');
      await dialog.getByText('I found 2 existing spaces that might be similar to "Jazz".').waitFor();
      const messageBox = dialog.locator('.chat-input').getByLabel('Message');
      await messageBox.fill('merge spaces');
      await page.press('Enter');
      await dialog.getByText('Great! I found 2 spaces in your account.', { exact: false }).waitFor();
      await messageBox.fill('/new Jazz mix');
      await page.press('Enter');
      await dialog.getByText('Got it! I\'ll create "Jazz mix".', { exact: false }).waitFor();

      const extracting = await session.standin.holdNextRequest({ method: 'POST', path: '/api/v1/spaces/extract-playlist' });
      await messageBox.fill('https://www.youtube.com/playlist?list=PLqvJazzTheory');
      await page.press('Enter');
      await extracting.reached();
      const pickList = dialog.locator('.available-spaces');
      await scrollToMiddle(page, '.available-spaces .suggested-space', 'Jazz rhythm');
      await pickList.getByRole('button', { name: 'Jazz rhythm' }).click();
      await dialog.getByText("Merging spaces doesn't take links, so I left out the ones in your message.", { exact: false }).waitFor();
      await shot(page, 'assistant-merge-row-during-check');
      await extracting.release();

      await scrollToMiddle(page, '.available-spaces .suggested-space', 'Jazz harmony');
      await pickList.getByRole('button', { name: 'Jazz harmony' }).click();
      await dialog.getByText('You now have 2 spaces selected. Type "confirm merge" when ready', { exact: false }).waitFor();
      await messageBox.fill('confirm merge');
      await page.press('Enter');
      await dialog.getByText("Great! You've selected 2 spaces to merge.", { exact: false }).waitFor();
      await messageBox.fill('Jazz merged');
      await page.press('Enter');
      await dialog.getByText('Into a new space called "Jazz merged"', { exact: false }).waitFor();
      await messageBox.fill('yes');
      await page.press('Enter');
      await page.waitForURL(/\/open-space\/[^/?]+$/);
      const spaces = await spacesOf(session, account);
      expect(spaces.map((space) => space.title).sort()).toEqual(['Jazz harmony', 'Jazz merged', 'Jazz rhythm']);
      expect(spaces.find((space) => space.title === 'Jazz merged')?.resources).toHaveLength(2);
      expect(await page.getByText('Let me validate them', { exact: false }).count()).toBe(0);
      session.assertNoOutsideTraffic();
    });

    it('the dialog keeps its last message whole above the input area at every width', async () => {
      const page = session.driver;
      await createSpace(session, account, 'Jazz Theory');
      await signIn(page, email);
      await page.goto(`${pageOrigin}/spaces`);
      await page.getByPlaceholder('Search or create space...').waitFor();
      await chooseFromAddLinks(page, 'Add Links');
      const dialog = page.getByRole('dialog', { name: 'Add Links' });
      await dialog.getByPlaceholder('Enter space name').fill('Jazz');
      await page.press('Enter');
      // The suggestions' message is the last one, and the input area shows under it.
      await dialog.getByText('I found 1 existing spaces that might be similar to "Jazz".').waitFor();
      await dialog.locator('.chat-input').waitFor();
      for (const width of [1280, 1024, 800, 600, 420]) {
        await page.setViewportSize({ width, height: 800 });
        // Scrolled to its end, as the list is after each message.
        await page.evaluate(() => {
          const list = document.querySelector('.add-links-modal .chat-messages');
          list?.scrollTo({ top: list.scrollHeight });
        });
        const { last, input } = await measureAtRest(page, '.add-links-modal', () => {
          const messages = document.querySelectorAll('.add-links-modal .chat-messages .message');
          return {
            last: messages[messages.length - 1]!.getBoundingClientRect().bottom,
            input: document.querySelector('.add-links-modal .chat-input')!.getBoundingClientRect().top,
          };
        });
        await shot(page, `assistant-dialog-${width}`);
        expect({ width, below: Math.max(0, Math.ceil(last - input)) }).toEqual({ width, below: 0 });
      }
      session.assertNoOutsideTraffic();
    });

    it('the agents page offers the first persona and leads to the create-space page', async () => {
      const page = session.driver;
      await signIn(page, email);
      await page.goto(`${pageOrigin}/agents`);
      await page.getByRole('heading', { name: '✨ Your AI Squad' }).waitFor();
      expect(await accessibilityViolations(page)).toEqual([]);
      expect(await page.getByRole('button', { name: 'Coming Soon' }).count()).toBe(2);
      // The keyboard reaches the persona's button (the disabled ones take no focus) and presses it.
      await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
      const onAgents = await tabStops(page, 12);
      expect([...onAgents]).toContain('Try Quibbo');
      expect([...onAgents]).not.toContain('Coming Soon');
      await tabTo(page, 'Try Quibbo', 12);
      await page.press('Enter');
      await page.waitForURL(`${pageOrigin}/create-space`);

      // On the create-space page the keyboard reaches the message box and the commands.
      await page.locator('.chat-input').waitFor();
      const onCreate = await tabStops(page, 16);
      // (Send takes the focus once there is something to send, as in the dialog above.)
      for (const control of ['close', 'Message', '/new', '/search', '/reset']) expect([...onCreate]).toContain(control);
      session.assertNoOutsideTraffic();
    });
  },
);
