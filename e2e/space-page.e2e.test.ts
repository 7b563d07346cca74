import { expect, it } from 'vitest';
import { accessibilityViolations } from './harness/axe';
import { describeWithSession } from './harness/describeWithSession';
import { ChromiumDriver, poll, type Driver } from './harness/driver';
import { pageOrigin } from './harness/paths';
import type { Session } from './harness/session';
import { fillSignInForm } from './harness/signInForm';
import { shot } from './harness/shots';
import { toastShown, watchToasts } from './harness/toasts';

const password = 'long enough secret';

/**
 * Findings inside the hosted workspace (its notes tab and its preview pane),
 * which its own suites answer for; this spec checks the space page's parts.
 */
const hostedParts = [
  { rule: 'label-content-name-mismatch', selector: '.graph-tab-comments' },
];

/** Pages of this made-up site are what the spaces link to; their previews never leave the machine. */
const articleHost = (url: URL) => url.hostname.endsWith('.example.test');

interface CreatedSpace {
  id: string;
  resources: { id: string; title: string; link: string }[];
}

async function createSpace(session: Session, token: string, userId: string, title: string) {
  const response = await fetch(`${session.standin.origin}/api/v1/spaces`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    body: JSON.stringify({
      userId,
      title,
      description: '',
      resources: [
        { title: 'Attention <b>residue</b>', url: 'https://articles.example.test/attention' },
        { title: 'Deep work rituals', url: 'https://articles.example.test/rituals' },
      ],
    }),
  });
  expect(response.status).toBe(201);
  return (await response.json()) as CreatedSpace;
}

async function signIn(page: Driver, email: string, name: string) {
  await page.goto(`${pageOrigin}/login`);
  await fillSignInForm(page, email, name, password);
  await toastShown(page, 'Login successful!');
  await page.waitForNetworkIdle();
}

/** The clipboard as the page writes it, recorded instead of the system's. */
async function recordClipboard(page: Driver) {
  await page.evaluate(() => {
    const copied: string[] = [];
    (window as unknown as { copied: string[] }).copied = copied;
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: { writeText: async (text: string) => void copied.push(text) },
    });
  });
}

const copiedTexts = (page: Driver) => page.evaluate(() => (window as unknown as { copied: string[] }).copied);

describeWithSession('the space page', { expectedOutside: articleHost }, (session) => {
  let owner: { token: string; id: string };
  let space: CreatedSpace;
  let publicLink = '';

  it('opens the resource a deep link names in the map view', async () => {
    const page = session.driver;
    const account = await session.standin.signUp('owner@example.test', 'Olive', password);
    owner = { token: account.sessionJwt, id: account.user.userId };
    space = await createSpace(session, owner.token, owner.id, 'Focus reading');
    await signIn(page, 'owner@example.test', 'Olive');

    const [first] = space.resources;
    await page.goto(`${pageOrigin}/open-space/${space.id}/${first!.id}`);
    await page.locator('.map-header-breadcrumb-title').waitFor();
    // The title is shown as text, never as markup.
    expect(await page.locator('.map-header-breadcrumb-title').textContent()).toBe('Attention <b>residue</b>');
    expect(await page.locator('.map-header-breadcrumb-title b').count()).toBe(0);
    await expect
      .poll(() => page.getByRole('button', { name: '1. Insight Map' }).getAttribute('aria-pressed'))
      .toBe('true');
    expect(await page.locator('.resource-gallery').count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Delete resource' }).count()).toBe(1);
    expect(await accessibilityViolations(page, hostedParts)).toEqual([]);
    await shot(session.driver, 'space-page-resource');

    // Back to the space: the gallery, the owner's Share and Edit.
    await page.getByRole('button', { name: /Focus reading/ }).click();
    await page.waitForURL(`${pageOrigin}/open-space/${space.id}`);
    await page.getByRole('button', { name: 'Share' }).waitFor();
    expect(await page.getByRole('heading', { name: 'Focus reading' }).count()).toBe(1);
    session.assertNoOutsideTraffic();
  });

  it('shares the space with an invitee and by its public link, and copies the link', async () => {
    const page = session.driver;
    await recordClipboard(page);
    // The gallery settles (its cards, their previews) before the bar is used.
    await page.waitForNetworkIdle();
    await page.getByRole('button', { name: 'Share' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByText("Share 'Focus reading'").waitFor();

    const email = dialog.getByLabel('Add people by email');
    await email.fill('bob@example');
    await dialog.getByRole('button', { name: 'Invite' }).click();
    await dialog.getByText('Please enter a valid email address').waitFor();
    await email.fill('  bob@example.test ');
    await dialog.getByRole('button', { name: 'Invite' }).click();
    // The stand-in names an invitee without an account by the address's first part.
    await dialog.getByRole('button', { name: 'Remove bob' }).waitFor();
    await dialog.getByText('pending').waitFor();
    expect(await email.inputValue()).toBe('');

    await dialog.getByRole('combobox').click();
    await page.getByRole('option', { name: 'Anyone with the link' }).click();
    await page.getByText('Space is now public').waitFor();
    // The option list fades out over the dialog before the dialog takes clicks again.
    await page.getByRole('option', { name: 'Restricted' }).waitFor({ state: 'hidden' });
    await page.locator('.MuiMenu-root, .MuiPopover-root').waitFor({ state: 'hidden' });
    await dialog.getByRole('button', { name: 'Copy Link', exact: true }).click();
    await dialog.getByRole('button', { name: 'Copied' }).first().waitFor();
    const copied = await copiedTexts(page);
    expect(copied).toHaveLength(1);
    expect(copied[0]).toMatch(new RegExp(`^${pageOrigin}/public/spaces/${space.id}\\?token=[\\w-]+$`));
    publicLink = copied[0]!;
    await shot(session.driver, 'space-page-share');
    expect(await accessibilityViolations(page, hostedParts)).toEqual([]);
    await page.press('Escape');

    const stored = await fetch(`${session.standin.origin}/api/v1/spaces/${space.id}`, {
      headers: { Authorization: `Bearer ${owner.token}` },
    });
    const body = (await stored.json()) as {
      sharingSetting: { isPublic: boolean; sharedUsers: { inviteEmail: string }[] };
    };
    expect(body.sharingSetting.isPublic).toBe(true);
    expect(body.sharingSetting.sharedUsers.map((user) => user.inviteEmail)).toEqual(['bob@example.test']);
    session.assertNoOutsideTraffic();
  });

  it('puts the public link on the clipboard at the first click of "Enable & Copy link"', async () => {
    const page = session.driver;
    const restricted = await createSpace(session, owner.token, owner.id, 'Quiet corner');
    // Headless Chromium refuses clipboard writes unless granted, and then takes them without a
    // gesture: there the test shows the link arriving; WebKit holds the write to the click.
    if (page instanceof ChromiumDriver)
      await page.page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: pageOrigin });
    await page.goto(`${pageOrigin}/open-space/${restricted.id}`);
    await page.getByRole('button', { name: 'Share' }).waitFor();
    await page.waitForNetworkIdle();
    await page.getByRole('button', { name: 'Share' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByText("Share 'Quiet corner'").waitFor();
    await dialog.getByRole('button', { name: 'Enable & Copy link' }).click();
    await dialog.getByRole('button', { name: 'Copied' }).first().waitFor();
    expect(await dialog.getByText('Failed to copy link to clipboard').count()).toBe(0);

    let pasted: string;
    if (page instanceof ChromiumDriver) pasted = await page.evaluate(() => navigator.clipboard.readText());
    else {
      // WebKit reads the clipboard only for a paste the user makes: paste into a field of the page.
      // The focus stays in the dialog through the update, so Escape reaches it.
      await poll('the focus inside the dialog', () =>
        page.evaluate(() => document.activeElement?.closest('[role="dialog"]') !== null || undefined),
      );
      await page.press('Escape');
      await dialog.waitFor({ state: 'hidden' });
      await page.evaluate(() => {
        const field = document.createElement('textarea');
        field.id = 'pasted';
        document.body.append(field);
        field.focus();
      });
      await page.press('Control+v');
      pasted = await poll('the pasted link', async () => {
        const value = await page.evaluate(() => (document.getElementById('pasted') as HTMLTextAreaElement).value);
        return value || undefined;
      });
    }
    expect(pasted).toMatch(new RegExp(`^${pageOrigin}/public/spaces/${restricted.id}\\?token=[\\w-]+$`));
    session.assertNoOutsideTraffic();
  });

  it('shows the public page to a visitor without a session, who may not clone it', async () => {
    const page = session.driver;
    await page.evaluate(() => {
      localStorage.clear();
      sessionStorage.clear();
    });
    await page.goto(publicLink);
    await page.waitForNetworkIdle();
    await page.getByRole('heading', { name: 'Focus reading' }).waitFor();
    expect(await page.getByRole('button', { name: 'Share' }).count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Edit' }).count()).toBe(0);
    // The visitor sees the space's playlists, read only: none yet.
    await page.getByText('No playlists yet').waitFor();
    const groups = await page.evaluate(() =>
      Array.from(document.querySelectorAll('.resource-filter-sidebar-group-label')).map((label) => label.textContent),
    );
    expect(groups).toEqual(expect.arrayContaining(['Content types', 'Playlists']));
    expect(await page.getByRole('button', { name: 'Create new playlist' }).count()).toBe(0);

    const token = new URL(publicLink).searchParams.get('token')!;
    const [, second] = space.resources;
    await page.goto(`${pageOrigin}/public/spaces/${space.id}/${second!.id}?token=${token}`);
    await page.locator('.map-header-breadcrumb-title').waitFor();
    expect(await page.getByRole('button', { name: 'Delete resource' }).count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Download options' }).count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Settings' }).count()).toBe(0);
    await page.getByRole('button', { name: 'Copy options' }).waitFor();
    expect(await accessibilityViolations(page, hostedParts)).toEqual([]);
    await shot(session.driver, 'space-page-public');

    // Back to the space keeps the token on the address.
    await page.getByRole('button', { name: /Focus reading/ }).click();
    await page.waitForURL(`${pageOrigin}/public/spaces/${space.id}?token=${token}`);
    await page.getByRole('heading', { name: 'Focus reading' }).waitFor();
    await page.goto(`${pageOrigin}/public/spaces/${space.id}/${second!.id}?token=${token}`);
    await page.getByRole('button', { name: 'Clone Space' }).click();
    await watchToasts(page);
    await page.getByRole('button', { name: 'Clone' }).click();
    await toastShown(page, 'Please log in to clone this space');

    // The stand-in refuses a clone without a session, and a private space by its token.
    const clone = await fetch(`${session.standin.origin}/api/v1/spaces/${space.id}/clone`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ userId: owner.id }),
    });
    expect(clone.status).toBe(401);

    // Page views carry the address without the share token.
    await page.waitForNetworkIdle();
    await expect
      .poll(async () => (await session.standin.analyticsEvents()).length)
      .toBeGreaterThan(0);
    const events = JSON.stringify(await session.standin.analyticsEvents());
    expect(events).toContain(`/public/spaces/${space.id}`);
    expect(events).not.toContain(token);
    session.assertNoOutsideTraffic();
  });
  it("a public space's playlist chip filters for a signed-out visitor", async () => {
    const page = session.driver;
    const [first, second] = space.resources;
    const api = (path: string, body: unknown) =>
      fetch(`${session.standin.origin}/api/v1${path}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${owner.token}` },
        body: JSON.stringify(body),
      });
    const created = await api(`/spaces/${space.id}/playlists`, { name: 'Week one' });
    expect(created.status).toBe(201);
    const playlist = (await created.json()) as { id: string };
    const filled = await api(`/spaces/${space.id}/playlists/${playlist.id}/resources`, {
      resourceIds: [second!.id],
    });
    expect(filled.status).toBe(200);

    // A visitor without a session: the share link alone opens the space.
    await page.evaluate(() => {
      localStorage.clear();
      sessionStorage.clear();
    });
    await page.goto(publicLink);
    const card = (id: string) => page.locator(`.resource-card[data-resource-id="${id}"]`);
    await card(first!.id).waitFor();
    const item = page.getByRole('button', { name: 'Filter by playlist Week one, 1 items' });
    await item.waitFor();
    expect(await item.getAttribute('aria-pressed')).toBe('false');
    expect(await page.getByRole('button', { name: 'Options for Week one' }).count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Create new playlist' }).count()).toBe(0);

    // The card's chip filters the gallery to the playlist, as it does for the owner.
    await card(second!.id).getByRole('button', { name: 'Filter by playlist Week one' }).click();
    await expect.poll(() => item.getAttribute('aria-pressed')).toBe('true');
    await expect.poll(() => card(first!.id).count()).toBe(0);
    expect(await card(second!.id).count()).toBe(1);
    await shot(session.driver, 'space-page-public-playlist');
    session.assertNoOutsideTraffic();
  });
});
