import { expect, it } from 'vitest';
import { motionEnded } from './harness/animations';
import { accessibilityViolations } from './harness/axe';
import { describeWithSession } from './harness/describeWithSession';
import { poll, type Driver } from './harness/driver';
import { pageOrigin } from './harness/paths';
import type { Session } from './harness/session';
import { fillSignInForm } from './harness/signInForm';
import { shot } from './harness/shots';
import { toastShown } from './harness/toasts';

const password = 'long enough secret';

/** Sends a double-click to whatever lies at a point of the window, as a mouse would. */
async function doubleClickAt(page: Driver, x: number, y: number): Promise<void> {
  await page.evaluate(
    ({ x, y }) => {
      const target = document.elementFromPoint(x, y);
      if (!target) throw new Error(`nothing at ${x}, ${y}`);
      const init = { bubbles: true, cancelable: true, clientX: x, clientY: y, view: window };
      target.dispatchEvent(new MouseEvent('dblclick', { ...init, detail: 2 }));
    },
    { x, y },
  );
}

async function doubleClick(page: Driver, css: string): Promise<void> {
  // A pane still sliding to its width moves the map under the point.
  await motionEnded(page, '.split-layout');
  const box = await page.locator(css).first().boundingBox();
  if (!box) throw new Error(`${css} is not shown`);
  await doubleClickAt(page, box.x + Math.min(40, box.width / 2), box.y + box.height / 2);
}

/** Signs up on the back end, makes a space with one article and signs in through the form. */
async function openResource(session: Session): Promise<{ spaceId: string; resourceId: string }> {
  const { standin } = session;
  const page = session.driver;
  const account = await standin.signUp('mapper@example.test', 'Mapper', password);
  const created = await fetch(`${standin.origin}/api/v1/spaces`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${account.sessionJwt}` },
    body: JSON.stringify({
      userId: account.user.userId,
      title: 'Maps',
      description: '',
      resources: [{ title: 'Pricing article', url: 'https://articles.example.test/pricing' }],
    }),
  });
  expect(created.status).toBe(201);
  const space = (await created.json()) as { id: string; resources: { id: string }[] };
  await page.goto(`${pageOrigin}/login`);
  await fillSignInForm(page, 'mapper@example.test', 'Mapper', password);
  await toastShown(page, 'Login successful!');
  return { spaceId: space.id, resourceId: space.resources[0]!.id };
}

async function waitForMap(page: Driver): Promise<void> {
  await page.locator('.react-flow__node.branch-node').first().waitFor({ timeout: 20000 });
}

async function firstBranchLabel(page: Driver): Promise<string> {
  return (await page.locator('.react-flow__node.branch-node .label').first().textContent()) ?? '';
}

/** The serious accessibility violations on the map and its pins; the rest of the workspace is its own screen. */
async function mapViolations(page: Driver) {
  const violations = await accessibilityViolations(page);
  const onMap = await page.evaluate(
    (targets: string[]) => targets.map((target) => !!document.querySelector(target)?.closest('.map-visualization')),
    violations.map((violation) => violation.target),
  );
  return violations.filter((_, i) => onMap[i]);
}

describeWithSession('the mind map', {}, (session) => {
  it('keeps a renamed node, and carries a pin through comments, reactions and its deletion', async () => {
    const page = session.driver;
    await page.setViewportSize({ width: 1500, height: 950 });
    const { spaceId, resourceId } = await openResource(session);
    await page.goto(`${pageOrigin}/open-space/${spaceId}/${resourceId}`);
    await waitForMap(page);
    await shot(page, 'mind-map-map');

    // At rest the map stands still: these runs paint without a graphics
    // processor, where the edges' dashes do not flow (their own style still
    // names the flow that a graphics processor draws).
    await page.locator('.react-flow__edge-path').first().waitFor({ state: 'attached' });
    const atRest = await page.evaluate(() => {
      const map = document.querySelector('.map-visualization');
      return {
        flow: map?.getAttribute('data-edge-flow'),
        edges: Array.from(document.querySelectorAll<SVGElement>('.react-flow__edge-path'), (path) => path.style.animationName),
        running: (map?.getAnimations({ subtree: true }) ?? []).filter((animation) => animation.playState === 'running')
          .length,
      };
    });
    expect(atRest.flow).toBe('still');
    expect(atRest.edges.length).toBeGreaterThan(0);
    expect(new Set(atRest.edges)).toEqual(new Set(['dashedFlow']));
    expect(atRest.running).toBe(0);

    // Rename the first branch; the name is kept over a reload.
    await doubleClick(page, '.react-flow__node.branch-node .custom-node');
    const editor = page.locator('textarea.node-input');
    await editor.waitFor();
    await editor.fill('1. Renamed <i>branch</i>');
    await page.press('Enter');
    await poll('the renamed branch', async () =>
      (await firstBranchLabel(page)) === '1. Renamed <i>branch</i>' ? true : undefined,
    );
    await page.reload();
    await waitForMap(page);
    await poll('the renamed branch after a reload', async () =>
      (await firstBranchLabel(page)) === '1. Renamed <i>branch</i>' ? true : undefined,
    );
    expect(await page.locator('.react-flow__node.branch-node i').count()).toBe(0);

    // A pin on an empty place of the canvas.
    await motionEnded(page, '.split-layout');
    const area = await page.locator('.react-flow-wrapper').boundingBox();
    if (!area) throw new Error('no canvas');
    await doubleClickAt(page, area.x + area.width / 2, area.y + 50);
    const first = page.getByLabel('First comment');
    await first.waitFor();
    await first.fill('A pinned <b>note</b>');
    await page.getByRole('button', { name: 'Send' }).click();
    const pin = page.locator('.react-flow__node-thread');
    await pin.waitFor();
    expect(await page.locator('.temp-marker-container').count()).toBe(0);

    await doubleClick(page, '.thread-marker');
    const popup = page.locator('.thread-popup');
    await popup.waitFor();
    await popup.getByText('A pinned <b>note</b>').waitFor();
    await popup.getByLabel('Add a comment').fill('A second word');
    await page.press('Enter');
    await popup.getByText('A second word').waitFor();
    expect(await popup.locator('.comment-item').count()).toBe(2);

    // React through the picker, then take the reaction back from its chip.
    await popup.locator('.add-reaction').first().click();
    await page.waitForFunction(
      () => !!document.querySelector('em-emoji-picker')?.shadowRoot?.querySelector('button[aria-label="👍"]'),
      null,
      { timeout: 15000 },
    );
    await shot(page, 'mind-map-pin-with-picker');
    await page.evaluate(() => {
      const button = document
        .querySelector('em-emoji-picker')!
        .shadowRoot!.querySelector<HTMLButtonElement>('button[aria-label="👍"]')!;
      button.click();
    });
    const chip = popup.locator('.reaction');
    await chip.waitFor();
    expect(await chip.textContent()).toBe('👍1');
    await shot(page, 'mind-map-pin-with-reaction');
    expect(await mapViolations(page)).toEqual([]);
    await chip.click();
    await poll('the reaction to go', async () => ((await chip.count()) === 0 ? true : undefined));

    // The notes panel asks the map to show the thread: the pin comes to the middle, selected.
    await page.getByLabel('Close comments').click();
    const threadId = await pin.getAttribute('data-id');
    await page.evaluate(
      (threadId: string | null) => window.dispatchEvent(new CustomEvent('center-map-on-thread', { detail: { threadId } })),
      threadId,
    );
    await page.locator('.thread-marker.selected').waitFor();
    // The view glides there while the closing pane gives the map its width back:
    // wait until the pin stands in the middle.
    await poll('the pin in the middle of the map', async () => {
      const pinBox = await pin.boundingBox();
      const middle = await page.locator('.react-flow-wrapper').boundingBox();
      if (!pinBox || !middle) return undefined;
      const off = Math.max(
        Math.abs(pinBox.x - (middle.x + middle.width / 2)),
        Math.abs(pinBox.y - (middle.y + middle.height / 2)),
      );
      return off < 3 ? true : undefined;
    });
    expect(await page.locator('.react-flow__node.selected').count()).toBe(1);

    // The creator deletes the thread; it stays gone after a reload.
    await doubleClick(page, '.thread-marker');
    await page.getByLabel('Thread options').click();
    await page.getByText('Delete Thread').click();
    await poll('the pin to go', async () => ((await pin.count()) === 0 ? true : undefined));
    await page.reload();
    await waitForMap(page);
    await page.waitForNetworkIdle();
    expect(await pin.count()).toBe(0);
    // The preview frames the saved article itself; nothing else leaves the machine.
    const elsewhere = session
      .outsideRequests()
      .filter((request) => new URL(request.url).hostname !== 'articles.example.test');
    expect(elsewhere).toEqual([]);
  });
});
