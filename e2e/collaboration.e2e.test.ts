import { expect, it } from 'vitest';
import { accessibilityViolations } from './harness/axe';
import { describeWithSession } from './harness/describeWithSession';
import { poll, type Driver } from './harness/driver';
import { pageOrigin } from './harness/paths';
import type { Session } from './harness/session';
import { fillSignInForm } from './harness/signInForm';
import { shot } from './harness/shots';
import { toastShown } from './harness/toasts';
import { openResource, signInWithSpace } from './workspace/openSpace';

const password = 'long enough secret';

/** Calls the stand-in's API as an account, the way another device of that user would. */
async function call(session: Session, token: string, method: string, path: string, body?: unknown) {
  const response = await fetch(`${session.standin.origin}/api/v1${path}`, {
    method,
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${await response.text()}`);
  return (await response.json()) as Record<string, unknown> & { data?: unknown };
}

/** Starts afresh on the login screen and signs in as that account. */
async function signInAs(page: Driver, email: string, name: string): Promise<void> {
  await page.goto(`${pageOrigin}/login`);
  await page.evaluate(() => localStorage.clear());
  await page.goto(`${pageOrigin}/login`);
  await fillSignInForm(page, email, name, password);
  await toastShown(page, 'Login successful!');
}

/**
 * Clicks once nothing lies over the element any more: WebDriver refuses a
 * click that lands on a closing menu's backdrop or a pane still settling.
 */
const clickWhenFree = (target: { click(): Promise<void> }, what: string) =>
  poll(`a click on ${what}`, async () => {
    try {
      await target.click();
      return true;
    } catch (error) {
      if (String(error).includes('intercepted')) return undefined;
      throw error;
    }
  });

/**
 * Keeps every text the page's notice bar shows from now on (until the next
 * page load), so a notice that comes and goes between two looks still counts.
 */
async function watchNotices(page: Driver): Promise<void> {
  await page.evaluate(() => {
    const seen: string[] = [];
    (window as unknown as { seenNotices: string[] }).seenNotices = seen;
    const look = () =>
      document.querySelectorAll('.MuiSnackbar-root').forEach((bar) => {
        const text = bar.textContent?.trim();
        if (text && !seen.includes(text)) seen.push(text);
      });
    new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
}

/**
 * Waits until the notice bar has shown `text` since `watchNotices`; when it
 * does not, says what the open popovers and alerts held instead.
 */
async function noticeShown(page: Driver, text: string): Promise<void> {
  try {
    await expect
      .poll(() => page.evaluate(() => (window as unknown as { seenNotices?: string[] }).seenNotices ?? []))
      .toContain(text);
  } catch (error) {
    const shown = await page
      .evaluate(() =>
        JSON.stringify({
          popovers: Array.from(document.querySelectorAll('.MuiPopover-paper'), (paper) => paper.textContent),
          alerts: Array.from(document.querySelectorAll('[role="alert"]'), (alert) => alert.textContent),
          focus: document.activeElement?.textContent?.slice(0, 60) ?? null,
        }),
      )
      .catch(() => '(the page could not be read)');
    throw new Error(`${String(error)}\nthe page held: ${shown}`);
  }
}

/** Opens the notes pane unless the workspace shows it already. */
async function openNotes(page: Driver): Promise<void> {
  await poll('the notes pane', async () => {
    if ((await page.getByLabel('Close comments').count()) > 0) return true;
    const tab = page.locator('button.graph-tab-comments');
    if ((await tab.count()) > 0) await clickWhenFree(tab.first(), 'the notes tab');
    return undefined;
  });
  await page.getByText('No notes yet').waitFor();
}

/** Shows the hover bar of a comment as a keyboard user reaches it: by focusing the comment. */
async function focusComment(page: Driver, index: number): Promise<void> {
  await page.evaluate(
    (index: number) => document.querySelectorAll<HTMLElement>('.hub-right-panel-msg')[index]!.focus(),
    index,
  );
  await page.locator('.hub-right-panel-msg-hover-bar-visible').waitFor();
}

/**
 * The notes tab reads "Notes" while its accessible name is "Close comments",
 * as the product specifies; axe wants the shown word in the name. Allowed on
 * that button only.
 */
const allowed = [{ rule: 'label-content-name-mismatch', selector: 'button.graph-tab-comments' }];

/** The serious accessibility violations inside the screen under test. */
async function violationsWithin(page: Driver, scope: string) {
  const violations = await accessibilityViolations(page, allowed);
  const inside = await page.evaluate(
    ({ targets, scope }: { targets: string[]; scope: string }) =>
      targets.map((target) => !!document.querySelector(target)?.closest(scope)),
    { targets: violations.map((violation) => violation.target), scope },
  );
  return violations.filter((_, i) => inside[i]);
}

describeWithSession('collaboration', {}, (session) => {
  it('takes a note through a reply, a reaction and its removal to its deletion', async () => {
    const page = session.driver;
    await page.setViewportSize({ width: 1500, height: 950 });
    await page.goto(`${pageOrigin}/login`);
    await page.evaluate(() => localStorage.clear());
    const space = await signInWithSpace(page, session.standin, 'noter@example.test', [
      { title: 'Notes article', url: 'https://articles.example.test/notes' },
    ]);
    await openResource(page, space.id, space.resources[0]!.id);
    await page.locator('.react-flow__node.branch-node').first().waitFor({ timeout: 20000 });
    await openNotes(page);

    const note = page.getByPlaceholder('Add a note...');
    await note.fill('A first <b>note</b>');
    await page.press('Enter');
    const thread = page.locator('.hub-right-panel-thread');
    await thread.getByText('A first <b>note</b>').waitFor();
    expect(await page.locator('.hub-right-panel-msg-text b').count()).toBe(0);

    await focusComment(page, 0);
    await page.getByRole('button', { name: 'Reply' }).click();
    await page.getByText('Replying to thread').waitFor();
    await page.getByPlaceholder('Click Reply on a message to add a comment').fill('An answer');
    await page.press('Enter');
    await thread.getByText('An answer').waitFor();
    expect(await thread.count()).toBe(1);
    expect(await thread.locator('.hub-right-panel-msg').count()).toBe(2);

    await focusComment(page, 0);
    await page.getByRole('button', { name: 'Add reaction' }).click();
    await page.waitForFunction(
      () =>
        !!document
          .querySelector('.hub-right-panel-emoji-picker-wrap em-emoji-picker')
          ?.shadowRoot?.querySelector('button[aria-label="👍"]'),
      null,
      { timeout: 15000 },
    );
    await shot(page, 'collaboration-notes-picker');
    await page.evaluate(() =>
      document
        .querySelector('.hub-right-panel-emoji-picker-wrap em-emoji-picker')!
        .shadowRoot!.querySelector<HTMLButtonElement>('button[aria-label="👍"]')!
        .click(),
    );
    const pill = page.locator('.hub-right-panel-reaction.user-reacted');
    await pill.waitFor();
    expect(await pill.textContent()).toBe('👍1');
    expect(await page.locator('.hub-right-panel-emoji-picker-wrap').count()).toBe(0);
    await shot(page, 'collaboration-notes');
    expect(await violationsWithin(page, '.hub-right-panel')).toEqual([]);

    await pill.click();
    await poll('the reaction to go', async () =>
      (await page.locator('.hub-right-panel-reaction').count()) === 0 ? true : undefined,
    );

    await page.getByRole('button', { name: 'Delete thread' }).click();
    await page.getByText('Are you sure you want to delete this thread and all its comments?').waitFor();
    await page.locator('.confirmation-content').getByRole('button', { name: 'Delete' }).click();
    await page.getByText('No notes yet').waitFor();
    await page.reload();
    await page.locator('.react-flow__node.branch-node').first().waitFor({ timeout: 20000 });
    await openNotes(page);
    // The preview frames the saved article itself (WebKit asks the proxy for
    // a tunnel to its host); nothing else leaves the machine.
    const outside = session.outsideRequests();
    expect(outside.filter((request) => new URL(request.url).hostname !== 'articles.example.test')).toEqual([]);
  });

  it('lets an owner add, change and remove a member, and shows a plain member no "Add Member"', async () => {
    const page = session.driver;
    const { standin } = session;
    const owner = await standin.signUp('olive@example.test', 'Olive', password);
    const plain = await standin.signUp('pat@example.test', 'Pat', password);
    const newt = await standin.signUp('newt@example.test', 'Newt', password);
    await call(session, owner.sessionJwt, 'POST', '/organization-profile', { orgName: 'Acme <i>Labs</i>' });
    // Pat joins by accepting the invitation to her address.
    const invited = await call(session, owner.sessionJwt, 'POST', '/members', {
      email: 'pat@example.test',
      orgRoles: ['member'],
      invitedBy: 'Olive',
    });
    const invitation = (invited.data as { id: string }).id;
    await call(session, plain.sessionJwt, 'POST', `/members/invitations/${invitation}/accept`, {});

    // The narrowest desktop window first: the table then takes the page's whole width.
    await page.setViewportSize({ width: 900, height: 900 });
    await signInAs(page, 'pat@example.test', 'Pat');
    await page.goto(`${pageOrigin}/org-members`);
    await page.getByText('Acme <i>Labs</i>').waitFor();
    await page.getByText('Owner: Olive').waitFor();
    expect(await page.getByRole('button', { name: 'Add Member' }).count()).toBe(0);
    expect(
      await page.evaluate(() => Array.from(document.querySelectorAll('th'), (cell) => cell.textContent)),
    ).toEqual(['Member', 'Email', 'Roles', 'Joined']);
    await shot(page, 'collaboration-members-plain');
    // The role chips' labels are judged against the card's and the table's surface.
    expect(await violationsWithin(page, '[data-screen="OrganizationMembersPage"]')).toEqual([]);

    await page.setViewportSize({ width: 1440, height: 900 });
    await signInAs(page, 'olive@example.test', 'Olive');
    await page.goto(`${pageOrigin}/org-members`);
    await page.getByText('Total Members: 2').waitFor();
    await watchNotices(page);
    await page.getByRole('button', { name: 'Add Member' }).click();
    const popover = page.locator('.MuiPopover-paper');
    await popover.getByText('Add Member to Acme <i>Labs</i>').waitFor();
    await popover.getByLabel('Email').fill('newt@example.test');
    // The desktop window's driver types key by key: add only once the whole address stands.
    await expect.poll(() => popover.getByLabel('Email').inputValue()).toBe('newt@example.test');
    await popover.getByRole('button', { name: 'Add Member' }).click();
    await noticeShown(page, 'Invitation sent to newt@example.test. It stays pending until it is accepted.');
    await page.getByText('Total Members: 3').waitFor();
    await page.waitForFunction(
      () =>
        Array.from(document.querySelectorAll('tr')).some(
          (row) => row.textContent?.includes('newt@example.test') && row.textContent.includes('Invitation pending'),
        ),
      null,
    );
    await shot(page, 'collaboration-members-added');
    expect(await violationsWithin(page, '[data-screen="OrganizationMembersPage"], .MuiSnackbar-root')).toEqual([]);

    // Newt is invited, not yet a member: listed by the address's name until he accepts.
    await clickWhenFree(page.getByLabel('Edit newt'), 'Edit newt');
    await popover.getByText('Edit Member').waitFor();
    await popover.getByRole('combobox').click();
    await clickWhenFree(page.getByRole('option', { name: 'Admin' }), 'Admin');
    // Close the list only once the role is chosen: a click that lands while the
    // list is still opening chooses nothing.
    await page.waitForFunction(() =>
      Array.from(document.querySelectorAll('[role="option"]')).some(
        (option) => option.textContent?.trim() === 'Admin' && option.getAttribute('aria-selected') === 'true',
      ),
      null,
    );
    await page.press('Escape');
    await clickWhenFree(popover.getByRole('button', { name: 'Update Member' }), 'Update Member');
    await noticeShown(page, 'Member updated successfully');
    await page.waitForFunction(
      () =>
        Array.from(document.querySelectorAll('tr')).some(
          (row) => row.textContent?.includes('newt@example.test') && row.textContent.includes('admin'),
        ),
      null,
    );

    // Newt sees the invitation on the members page and accepts it: he is then an active member.
    await signInAs(page, 'newt@example.test', 'Newt');
    await page.goto(`${pageOrigin}/org-members`);
    const notice = page.locator('section[aria-label="Invitations"]');
    await notice.getByText('Acme <i>Labs</i> invited you to join as member, admin', { exact: true }).waitFor();
    await shot(page, 'collaboration-members-invited');
    await clickWhenFree(notice.getByRole('button', { name: 'Accept' }), 'Accept');
    await page.getByText('You joined Acme <i>Labs</i>').waitFor();
    await page.getByText('Owner: Olive').waitFor();
    await page.getByText('Total Members: 3').waitFor();
    expect(await page.getByText(/invited you to join/).count()).toBe(0);
    const joined = (await call(session, owner.sessionJwt, 'GET', '/members/query')).data as {
      userId: string;
      status: string;
      orgRoles: string[];
    }[];
    expect(joined.find((member) => member.userId === newt.user.userId)).toMatchObject({
      status: 'active',
      orgRoles: ['member', 'admin'],
    });

    await signInAs(page, 'olive@example.test', 'Olive');
    await page.goto(`${pageOrigin}/org-members`);
    await page.getByText('Total Members: 3').waitFor();
    await watchNotices(page);
    await clickWhenFree(page.getByLabel('Remove Newt'), 'Remove Newt');
    await page.getByRole('dialog').getByText('Are you sure you want to remove this member?').waitFor();
    expect(await violationsWithin(page, '[role="dialog"]')).toEqual([]);
    await clickWhenFree(page.getByRole('dialog').getByRole('button', { name: 'Remove' }), 'Remove');
    await noticeShown(page, 'Member removed successfully');
    await page.getByText('Total Members: 2').waitFor();
    const members = (await call(session, owner.sessionJwt, 'GET', '/members/query')).data as unknown[];
    expect(members).toHaveLength(2);
  });

  it('accepts an invitation link for the signed-in invitee and refuses one addressed to someone else', async () => {
    const page = session.driver;
    const { standin } = session;
    const owner = await standin.signUp('host@example.test', 'Host', password);
    const created = await call(session, owner.sessionJwt, 'POST', '/spaces', {
      userId: owner.user.userId,
      title: 'Shared reading',
      description: '',
      resources: [],
    });
    const spaceId = created.id as string;
    await call(session, owner.sessionJwt, 'POST', `/spaces/${spaceId}/share`, {
      sharingSetting: {
        isPublic: false,
        sharedUsers: ['guest@example.test', 'carol@example.test'],
        sharedTeams: [],
      },
    });
    const statuses = async () => {
      const space = (await call(session, owner.sessionJwt, 'GET', `/spaces/${spaceId}`)) as {
        sharingSetting: { sharedUsers: { inviteEmail: string; invitationStatus: string }[] };
      };
      return Object.fromEntries(
        space.sharingSetting.sharedUsers.map((user) => [user.inviteEmail, user.invitationStatus]),
      );
    };

    // The guest's account exists before she signs in: a first sign-in goes
    // through onboarding, which accepts every pending invitation of hers.
    await standin.signUp('guest@example.test', 'Guest', password);
    await signInAs(page, 'guest@example.test', 'Guest');
    // The page's acceptance is held until the test lets it go: the link
    // addressed to Carol goes home without asking the back end at all
    // (the hold never sees a request), the guest's own link stays on its
    // page while its acceptance waits.
    const accepting = await standin.holdNextRequest({
      method: 'POST',
      path: `/api/v1/spaces/${spaceId}/accept-invitation`,
    });
    const acceptCalls = async () =>
      (await standin.requests()).filter(
        (r) => r.method === 'POST' && r.path === `/api/v1/spaces/${spaceId}/accept-invitation`,
      ).length;

    // Addressed to Carol: refused without a request, nothing accepted.
    await page.goto(`${pageOrigin}/spaces/${spaceId}/accept-invitation/carol%40example.test`);
    await page.waitForURL(`${pageOrigin}/`);
    expect(await acceptCalls()).toBe(0);
    expect(await statuses()).toEqual({ 'guest@example.test': 'pending', 'carol@example.test': 'pending' });

    await page.goto(`${pageOrigin}/spaces/${spaceId}/accept-invitation/guest%40example.test`);
    await accepting.reached();
    expect(await page.url()).toBe(`${pageOrigin}/spaces/${spaceId}/accept-invitation/guest%40example.test`);
    await accepting.release();
    await poll('the invitation to be accepted', async () =>
      (await statuses())['guest@example.test'] === 'accepted' ? true : undefined,
    );
    // The page stays a moment after the acceptance, then goes home.
    await page.waitForURL(`${pageOrigin}/`);
    expect(await acceptCalls()).toBe(1);
    expect(await statuses()).toEqual({ 'guest@example.test': 'accepted', 'carol@example.test': 'pending' });
  });

  it('keeps an invitation opened signed out through signing up or in, and accepts it afterwards', async () => {
    const page = session.driver;
    const { standin } = session;
    const owner = await standin.signUp('lender@example.test', 'Lender', password);
    // Dana has an account already; Eli signs up on the way.
    await standin.signUp('dana@example.test', 'Dana', password);
    const created = await call(session, owner.sessionJwt, 'POST', '/spaces', {
      userId: owner.user.userId,
      title: 'Lent reading',
      description: '',
      resources: [],
    });
    const spaceId = created.id as string;
    await call(session, owner.sessionJwt, 'POST', `/spaces/${spaceId}/share`, {
      sharingSetting: { isPublic: false, sharedUsers: ['dana@example.test', 'eli@example.test'], sharedTeams: [] },
    });
    const status = async (email: string) => {
      const space = (await call(session, owner.sessionJwt, 'GET', `/spaces/${spaceId}`)) as {
        sharingSetting: { sharedUsers: { inviteEmail: string; invitationStatus: string }[] };
      };
      return space.sharingSetting.sharedUsers.find((user) => user.inviteEmail === email)?.invitationStatus;
    };

    for (const [email, name, signsUp] of [
      ['dana@example.test', 'Dana', false],
      ['eli@example.test', 'Eli', true],
    ] as const) {
      await page.goto(`${pageOrigin}/login`);
      await page.evaluate(() => {
        localStorage.clear();
        sessionStorage.clear();
      });
      const invitation = `/spaces/${spaceId}/accept-invitation/${encodeURIComponent(email)}`;
      await page.goto(`${pageOrigin}${invitation}`);
      await page.waitForURL(`${pageOrigin}/login`);
      expect(await status(email)).toBe('pending');
      expect(await fillSignInForm(page, email, name, password)).toBe(signsUp);
      await poll(`the invitation of ${name} to be accepted`, async () =>
        (await status(email)) === 'accepted' ? true : undefined,
      );
      // The invitation page goes home once it has accepted.
      await page.waitForURL(`${pageOrigin}/`);
    }
  });
});
