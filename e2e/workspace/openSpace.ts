import { createServer, type Server } from 'node:http';
import { motionEnded } from '../harness/animations';
import type { Driver } from '../harness/driver';
import { pageOrigin } from '../harness/paths';
import type { Standin } from '../harness/standin';
import { fillSignInForm } from '../harness/signInForm';

export interface CreatedSpace {
  id: string;
  resources: { id: string; link: string; title: string }[];
  /** The owner's session, for calls a test makes beside the page. */
  ownerToken: string;
}

/** Signs in through the login screen and creates a space with the links on the back end. */
export async function signInWithSpace(
  page: Driver,
  standin: Standin,
  email: string,
  links: { title: string; url: string }[],
): Promise<CreatedSpace> {
  const password = 'long enough secret';
  const account = await standin.signUp(email, 'Reader', password);
  await page.goto(`${pageOrigin}/login`);
  await fillSignInForm(page, email, 'Reader', password);
  await page.getByText('Login successful!').waitFor();
  const created = await fetch(`${standin.origin}/api/v1/spaces`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${account.sessionJwt}` },
    body: JSON.stringify({ userId: account.user.userId, title: 'Reading list', description: '', resources: links }),
  });
  if (created.status !== 201) throw new Error(`space not created: ${created.status} ${await created.text()}`);
  const space = (await created.json()) as Omit<CreatedSpace, 'ownerToken'>;
  return { ...space, ownerToken: account.sessionJwt };
}

export function resourceOf(space: CreatedSpace, url: string) {
  const found = space.resources.find((resource) => resource.link === url);
  if (!found) throw new Error(`no resource for ${url}`);
  return found;
}

/** The workspace of a resource, reached as the space page reaches it. */
export async function openResource(page: Driver, spaceId: string, resourceId: string) {
  await page.goto(`${pageOrigin}/open-space/${spaceId}/${resourceId}`);
  await page.locator('.discovery-layout').waitFor();
}

/** A page server on loopback standing for an outside site that allows framing. */
export class FixtureSite {
  private constructor(
    private readonly server: Server,
    readonly origin: string,
  ) {}

  static async start(pages: Record<string, string>): Promise<FixtureSite> {
    const server = createServer((request, response) => {
      const body = pages[request.url ?? ''];
      if (body === undefined) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(body);
    });
    await new Promise<void>((resolve, reject) => {
      server.once('error', reject);
      server.listen(0, '127.0.0.1', () => resolve());
    });
    const address = server.address();
    if (address === null || typeof address === 'string') throw new Error('the fixture site has no port');
    return new FixtureSite(server, `http://127.0.0.1:${address.port}`);
  }

  async stop(): Promise<void> {
    this.server.closeAllConnections();
    await new Promise<void>((resolve) => this.server.close(() => resolve()));
  }
}

/**
 * Drags the split bar at `index` (0 beside the preview, 1 beside the notes)
 * to the window's horizontal position `x`, as a mouse would, and returns
 * once the panes have come to rest. `x` must leave both panes a width the
 * layout allows.
 */
export async function dragSplitBar(page: Driver, index: number, x: number) {
  const y = await page.evaluate((index) => {
    const bar = document.querySelectorAll('.split-bar')[index] as HTMLElement;
    const box = bar.getBoundingClientRect();
    const y = box.top + box.height / 2;
    bar.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, clientX: box.left, clientY: y, button: 0 }));
    return y;
  }, index);
  // The layout listens on the document once it has rendered the drag: it then keeps the text from being selected.
  const dragging = (wanted: boolean) =>
    page.waitForFunction((wanted) => {
      const style = getComputedStyle(document.querySelector('.split-layout')!);
      const select = style.getPropertyValue('user-select') || style.getPropertyValue('-webkit-user-select');
      return (select === 'none') === wanted;
    }, wanted);
  await dragging(true);
  await page.evaluate(
    ({ x, y }) =>
      document.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, clientX: x, clientY: y, buttons: 1 })),
    { x, y },
  );
  await page.waitForFunction(
    ({ index, x }) => {
      const pane = document.querySelector(index === 0 ? '.split-layout-left' : '.split-layout-right');
      const width = pane?.getBoundingClientRect().width ?? -1;
      return Math.abs(width - (index === 0 ? x : window.innerWidth - x)) <= 1;
    },
    { index, x },
  );
  await page.evaluate(
    ({ x, y }) => document.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, clientX: x, clientY: y })),
    { x, y },
  );
  await dragging(false);
  await motionEnded(page, '.split-layout');
}

export async function previewWidth(page: Driver): Promise<number> {
  return page.evaluate(() => Math.round(document.querySelector('.split-layout-left')!.getBoundingClientRect().width));
}

/** Makes the space public and answers the page address of its share link. */
export async function sharePublicly(standin: Standin, space: CreatedSpace): Promise<string> {
  const headers = { 'Content-Type': 'application/json', Authorization: `Bearer ${space.ownerToken}` };
  const shared = await fetch(`${standin.origin}/api/v1/spaces/${space.id}/share`, {
    method: 'POST',
    headers,
    body: JSON.stringify({ sharingSetting: { isPublic: true, sharedUsers: [], sharedTeams: [] } }),
  });
  if (!shared.ok) throw new Error(`not shared: ${shared.status}`);
  const link = await fetch(`${standin.origin}/api/v1/spaces/${space.id}/public`, { headers });
  return (await link.json()) as string;
}
