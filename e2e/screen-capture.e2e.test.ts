import { existsSync, readFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { accessibilityViolations } from './harness/axe';
import { engine, poll, type Driver } from './harness/driver';
import { pageOrigin } from './harness/paths';
import { fillSignInForm } from './harness/signInForm';
import { toastShown, watchToasts } from './harness/toasts';
import {
  startSession,
  testBuildSkipReason,
  type ChromiumSession,
  type Session,
} from './harness/session';

if (testBuildSkipReason) console.warn(testBuildSkipReason);

const password = 'long enough secret';

/**
 * Found by axe on the workspace around the gallery, outside this screen: the
 * notes button's label and the preview pane's scrolling region belong to
 * their own screens and are reported there.
 */
const aroundTheGallery = [
  { rule: 'label-content-name-mismatch', selector: '.graph-tab-comments' },
];
const bridgeProperty = (
  JSON.parse(readFileSync(new URL('../config/app.json', import.meta.url), 'utf8')) as {
    bridgeProperty: string;
  }
).bridgeProperty;

/** The colour of the page the preview frames, and of the PDF's one page. */
const swatch = [200, 40, 155];
const pdfColour = [20, 160, 120];

/** A one-page PDF whose page is one filled rectangle of the colour. */
function solidPdf([r, g, b]: number[]): Buffer {
  const ink = [r, g, b].map((c) => (c! / 255).toFixed(3)).join(' ');
  const content = `${ink} rg 0 0 612 792 re f`;
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << >> >>',
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
  ];
  let out = '%PDF-1.4\n';
  const offsets: number[] = [];
  objects.forEach((object, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${object}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  out += offsets.map((offset) => `${String(offset).padStart(10, '0')} 00000 n \n`).join('');
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

/** A loopback server of the page the preview frames and of the PDF. */
function startContentServer(): Promise<Server> {
  const page = `<!doctype html><html><head><title>Swatch</title></head><body style="margin:0;height:100vh;background:rgb(${swatch.join(',')})"></body></html>`;
  const pdf = solidPdf(pdfColour);
  const server = createServer((request, response) => {
    response.setHeader('Access-Control-Allow-Origin', '*');
    if (request.url === '/swatch.html') {
      response.writeHead(200, { 'Content-Type': 'text/html' }).end(page);
    } else if (request.url?.startsWith('/paper.pdf')) {
      response.writeHead(200, { 'Content-Type': 'application/pdf' }).end(pdf);
    } else {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

/**
 * A stand-in for the desktop host's bridge, for Chromium: the window
 * capture is a real screenshot of the page's viewport, taken by the test,
 * whose file can only be read through the base64 command.
 */
function fakeBridgeScript(property: string) {
  return `(() => {
    const calls = [];
    let captured = null;
    const answers = {
      'plugin:screenshots|get_screenshotable_windows': async () => [
        { id: 4, name: 'Editor', title: 'Editor', appName: 'Editor' },
        { id: 1, name: 'Quorvandelle', title: 'Quorvandelle', appName: 'Quorvandelle' },
      ],
      'plugin:screenshots|get_window_screenshot': async ({ id }) => {
        captured = await window.qvTestWindowShot();
        return 'C:\\\\Users\\\\ann\\\\AppData\\\\Roaming\\\\ai.quorvandelle.app\\\\captures\\\\window-' + id + '.png';
      },
      read_file_as_base64: async () => {
        if (!captured) throw 'failed to read file: not found';
        return captured;
      },
      'plugin:screenshots|remove_window_screenshot': async () => { captured = null; return null; },
    };
    window.qvTestBridgeCalls = calls;
    window[${JSON.stringify(property)}] = {
      invoke: async (command, args) => {
        calls.push(command);
        const answer = answers[command];
        if (!answer) throw 'Command ' + command + ' not allowed by ACL';
        return answer(args || {});
      },
      convertFileSrc: (path) => 'quorvandelle-file://localhost/' + encodeURIComponent(path),
    };
  })();`;
}

describe.skipIf(testBuildSkipReason !== null)('screen capture of the resource preview', () => {
  let session: Session | undefined;
  let content: Server;
  let contentOrigin = '';

  beforeAll(async () => {
    content = await startContentServer();
    contentOrigin = `http://127.0.0.1:${(content.address() as AddressInfo).port}`;
  });

  afterAll(async () => {
    await new Promise((resolve) => content.close(resolve));
  });

  afterEach(async () => {
    await session?.close();
    session = undefined;
  });

  const api = (method: string, path: string, jwt: string, body?: unknown) =>
    session!.standin.call(method, path, jwt, body);

  /** A signed-in owner with a space of one resource, open in the workspace. */
  async function openResource(
    link: string,
    options: { fakeBridge?: boolean; refuseSharing?: boolean; sharedTab?: number[] } = {},
  ) {
    session = await startSession({ testBuild: true, analysisStepMs: 100 });
    const page = session.driver;
    if (options.refuseSharing) {
      // Headless Chromium shows no share prompt; this one is refused at once.
      await (session as ChromiumSession).browser.page.addInitScript(() => {
        navigator.mediaDevices.getDisplayMedia = () =>
          Promise.reject(new DOMException('Permission denied', 'NotAllowedError'));
      });
    }
    if (options.sharedTab) {
      // The shared tab as a stream of frames of one colour, twice the viewport's size.
      await (session as ChromiumSession).browser.page.addInitScript((colour: number[]) => {
        navigator.mediaDevices.getDisplayMedia = async () => {
          const canvas = document.createElement('canvas');
          canvas.width = window.innerWidth * 2;
          canvas.height = window.innerHeight * 2;
          const context = canvas.getContext('2d')!;
          const paint = () => {
            context.fillStyle = `rgb(${colour.join(',')})`;
            context.fillRect(0, 0, canvas.width, canvas.height);
          };
          paint();
          const stream = canvas.captureStream(30);
          const timer = setInterval(paint, 50);
          (window as unknown as { qvTestTracks: MediaStreamTrack[] }).qvTestTracks = stream.getTracks();
          stream.getTracks()[0]!.addEventListener('ended', () => clearInterval(timer));
          return stream;
        };
      }, options.sharedTab);
    }
    if (options.fakeBridge) {
      const { page: chromium } = (session as ChromiumSession).browser;
      await chromium.exposeFunction('qvTestWindowShot', async () =>
        (await chromium.screenshot()).toString('base64'),
      );
      await chromium.addInitScript(fakeBridgeScript(bridgeProperty));
    }
    const account = await session.standin.signUp('owner@example.test', 'Owner', password);
    const jwt = account.sessionJwt;
    const created = await api('POST', '/spaces', jwt, {
      userId: account.user.userId,
      title: 'Captures',
      description: '',
      resources: [{ title: 'Swatch', url: link }],
    });
    expect(created.status).toBe(201);
    const spaceId = created.body.id as string;
    const resourceId = (await api('GET', `/spaces/${spaceId}`, jwt)).body.resources[0].id as string;

    await page.setViewportSize({ width: 1400, height: 900 });
    await page.goto(`${pageOrigin}/login`);
    await fillSignInForm(page, 'owner@example.test', 'Owner', password);
    await toastShown(page, 'Login successful!');
    await page.goto(`${pageOrigin}/open-space/${spaceId}/${resourceId}`);
    await page.locator('.preview-iframe-container').waitFor({ timeout: 20000 });
    if (!(await page.getByRole('button', { name: 'Screenshot', exact: true }).isVisible()))
      await page.getByRole('button', { name: 'Expand panel' }).click();
    return { page, jwt, resourceId };
  }

  /** Drags a rectangle on the annotation surface from one point to another, in percent of the image. */
  async function dragRectangle(page: Driver, from: [number, number], to: [number, number]) {
    await page.getByRole('button', { name: 'Rectangle Tool' }).click();
    await page.evaluate(
      ({ from, to }) => {
        const surface = document.querySelector('.annotation-canvas-overlay')!;
        const box = surface.getBoundingClientRect();
        const at = ([x, y]: [number, number]) => ({
          clientX: box.left + (x / 100) * box.width,
          clientY: box.top + (y / 100) * box.height,
          bubbles: true,
          button: 0,
          detail: 1,
        });
        surface.dispatchEvent(new MouseEvent('mousedown', at(from)));
        surface.dispatchEvent(new MouseEvent('mousemove', at(to)));
        surface.dispatchEvent(new MouseEvent('mouseup', at(to)));
      },
      { from, to },
    );
  }

  /** The colours of the stored screenshot at points given in percent of its size, read in the page. */
  async function storedColours(page: Driver, points: [number, number][]) {
    return page.evaluate(async (points) => {
      const image = document.querySelector<HTMLImageElement>('.snapshot img')!;
      const bitmap = await createImageBitmap(await (await fetch(image.src)).blob());
      const canvas = document.createElement('canvas');
      canvas.width = bitmap.width;
      canvas.height = bitmap.height;
      const context = canvas.getContext('2d')!;
      context.drawImage(bitmap, 0, 0);
      return {
        width: bitmap.width,
        colours: points.map(([x, y]) => {
          const pixel = context.getImageData(
            Math.round((x / 100) * (bitmap.width - 1)),
            Math.round((y / 100) * (bitmap.height - 1)),
            1,
            1,
          ).data;
          return [pixel[0]!, pixel[1]!, pixel[2]!];
        }),
      };
    }, points);
  }

  const near = (colour: number[], expected: number[]) =>
    colour.every((c, i) => Math.abs(c - expected[i]!) <= 24);

  /** Saves the open dialog's image, opens the gallery and waits for the stored screenshot. */
  async function saveAndOpenGallery(page: Driver) {
    await watchToasts(page);
    await page.getByRole('button', { name: 'Save' }).click();
    await toastShown(page, 'Annotated screenshot saved successfully!');
    await page.getByRole('button', { name: '5. Screenshots' }).click();
    await page.locator('.snapshot img').waitFor({ timeout: 15000 });
  }

  async function deleteStored(page: Driver, jwt: string, resourceId: string) {
    await page.getByRole('button', { name: 'Delete snapshot' }).click();
    await page.getByText(/^Are you sure you want to delete ".*"\? This action cannot be undone\.$/).waitFor();
    await page.getByRole('button', { name: 'Delete', exact: true }).click();
    await poll('the stored screenshot to leave the gallery', async () =>
      (await page.locator('.snapshot img').count()) === 0 ? true : undefined,
    );
    expect((await api('GET', `/getFiles/${resourceId}`, jwt)).body.data).toEqual([]);
  }

  it.skipIf(engine !== 'chromium')(
    'captures a PDF page through the page’s own drawing when tab sharing is refused, then annotates, stores, shows and deletes it',
    async () => {
      const { page, jwt, resourceId } = await openResource(`${contentOrigin}/paper.pdf`, {
        refuseSharing: true,
      });
      await page.getByRole('button', { name: 'Screenshot', exact: true }).click();
      await page.getByText('Captured this PDF page. You can annotate or save.').waitFor({ timeout: 20000 });
      await page.getByRole('dialog', { name: 'Screenshot Preview' }).waitFor();
      expect(await accessibilityViolations(page)).toEqual([]);
      await dragRectangle(page, [20, 20], [60, 50]);
      await page.getByRole('button', { name: 'Undo last change' }).click();
      await page.getByRole('button', { name: 'Redo last change' }).click();
      await saveAndOpenGallery(page);

      const stored = await storedColours(page, [
        [80, 80],
        [20, 35],
      ]);
      expect(stored.width).toBe(3840);
      expect(near(stored.colours[0]!, pdfColour), `page colour ${stored.colours[0]}`).toBe(true);
      expect(near(stored.colours[1]!, [255, 0, 0]), `mark colour ${stored.colours[1]}`).toBe(true);
      expect(await accessibilityViolations(page, aroundTheGallery)).toEqual([]);

      await deleteStored(page, jwt, resourceId);
      session!.assertNoOutsideTraffic();
    },
    90000,
  );

  it.skipIf(engine !== 'chromium')(
    'crops the framed page out of the window capture of a host bridge, read through base64, and removes the file',
    async () => {
      const { page, jwt, resourceId } = await openResource(`${contentOrigin}/swatch.html`, {
        fakeBridge: true,
      });
      await page.locator('.webpage-preview-container iframe').waitFor();
      await page.getByRole('button', { name: 'Screenshot', exact: true }).click();
      await page.getByText('Screenshot captured. You can now annotate it.').waitFor({ timeout: 20000 });
      expect(await page.evaluate(() => (window as unknown as { qvTestBridgeCalls: string[] }).qvTestBridgeCalls)).toEqual([
        'plugin:screenshots|get_screenshotable_windows',
        'plugin:screenshots|get_window_screenshot',
        'read_file_as_base64',
        'plugin:screenshots|remove_window_screenshot',
      ]);
      await saveAndOpenGallery(page);
      const stored = await storedColours(page, [[50, 60]]);
      expect(near(stored.colours[0]!, swatch), `preview colour ${stored.colours[0]}`).toBe(true);

      // The viewer shows it full size; Escape closes it.
      await page.locator('.snapshot img').click();
      await page.locator('.snapShot-image').waitFor();
      expect(await accessibilityViolations(page, aroundTheGallery)).toEqual([]);
      await page.press('Escape');
      await page.locator('.snapShot-image').waitFor({ state: 'hidden' });
      await deleteStored(page, jwt, resourceId);
      session!.assertNoOutsideTraffic();
    },
    90000,
  );

  it.skipIf(engine !== 'chromium')(
    'crops the target out of a frame of the shared tab, and stops the stream',
    async () => {
      const shared = [30, 90, 200];
      const { page, jwt, resourceId } = await openResource(`${contentOrigin}/swatch.html`, {
        sharedTab: shared,
      });
      await page.locator('.webpage-preview-container iframe').waitFor();
      await page.getByRole('button', { name: 'Screenshot', exact: true }).click();
      await page.getByText('Screenshot captured. You can now annotate it.').waitFor({ timeout: 20000 });
      expect(
        await page.evaluate(() =>
          (window as unknown as { qvTestTracks: MediaStreamTrack[] }).qvTestTracks.map((t) => t.readyState),
        ),
      ).toEqual(['ended']);
      await saveAndOpenGallery(page);
      const stored = await storedColours(page, [[50, 50]]);
      expect(near(stored.colours[0]!, shared), `frame colour ${stored.colours[0]}`).toBe(true);
      expect(stored.width).toBe(3840);
      await deleteStored(page, jwt, resourceId);
      session!.assertNoOutsideTraffic();
    },
    90000,
  );

  /** The colours of the annotation dialog's image at points given in percent of its size, read in the page. */
  const dialogColours = (page: Driver, points: [number, number][]) =>
    page.evaluate(async (points) => {
      const image = document.querySelector<HTMLImageElement>('img.screenshot-image')!;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      const context = canvas.getContext('2d')!;
      context.drawImage(image, 0, 0);
      return points.map(([x, y]) => {
        const pixel = context.getImageData(
          Math.round((x / 100) * (canvas.width - 1)),
          Math.round((y / 100) * (canvas.height - 1)),
          1,
          1,
        ).data;
        return [pixel[0]!, pixel[1]!, pixel[2]!];
      });
    }, points);

  it(
    'at 800 and 1200 px high, the window capture of a page holds the preview alone, down to its bottom rows; two presses of "Save" store it once',
    async () => {
      // Chromium photographs its viewport through a stand-in of the host's bridge; the desktop window itself.
      const { page, jwt, resourceId } = await openResource(`${contentOrigin}/swatch.html`, {
        fakeBridge: engine === 'chromium',
      });
      await page.frameLocator('.webpage-preview-container iframe').locator('body').waitFor();
      for (const height of [800, 1200]) {
        await page.setViewportSize({ width: 1400, height });
        await page.getByRole('button', { name: 'Screenshot', exact: true }).click();
        await page.getByRole('dialog', { name: 'Screenshot Preview' }).waitFor({ timeout: 20000 });
        // The last rows, across the width: the framed page's colour, nothing of what lies below the pane's area.
        const bottom = await dialogColours(page, [
          [10, 100],
          [50, 100],
          [90, 100],
          [50, 99],
        ]);
        for (const colour of bottom) expect(near(colour, swatch), `at ${height} px: ${bottom.join(' | ')}`).toBe(true);
        if (height === 800) {
          await page.getByRole('button', { name: 'Cancel' }).click();
          await page.getByRole('dialog', { name: 'Screenshot Preview' }).waitFor({ state: 'hidden' });
        }
      }

      // Two quick presses of "Save" while the upload is held store one picture.
      const upload = await session!.standin.holdNextRequest({ method: 'POST', path: '/api/v1/uploadFile' });
      const disabled = await page.evaluate(() => {
        const dialog = document.querySelector('[role="dialog"]')!;
        const save = Array.from(dialog.querySelectorAll('button')).find((b) => b.textContent?.trim() === 'Save')!;
        save.click();
        save.click();
        return new Promise<boolean>((resolve) => requestAnimationFrame(() => resolve(save.disabled || !save.isConnected)));
      });
      expect(disabled).toBe(true);
      await upload.reached();
      await upload.release();
      await page.getByText('Annotated screenshot saved successfully!').waitFor();
      expect((await session!.standin.requests()).filter((r) => r.method === 'POST' && r.path === '/api/v1/uploadFile')).toHaveLength(1);
      expect((await api('GET', `/getFiles/${resourceId}`, jwt)).body.data).toHaveLength(1);
      session!.assertNoOutsideTraffic();
    },
    120000,
  );

  it.skipIf(engine !== 'webkit')(
    'in the desktop window, captures the preview through the host commands into a stored screenshot of its pixels',
    async () => {
      const { page, jwt, resourceId } = await openResource(`${contentOrigin}/swatch.html`);
      await page.locator('.webpage-preview-container iframe').waitFor();
      // The framed page has loaded and the window has drawn two frames since, before it is photographed.
      await page.frameLocator('.webpage-preview-container iframe').locator('body').waitFor();
      await page.evaluate(
        () =>
          new Promise<void>((resolve) => {
            const drawn = () => requestAnimationFrame(() => requestAnimationFrame(() => resolve()));
            if (document.readyState === 'complete') drawn();
            else window.addEventListener('load', drawn, { once: true });
          }),
      );
      // The host keeps one file per window's capture; one made (and removed)
      // here first names the file the page's capture of the window will use.
      const file = await page.evaluate(async (property) => {
        const host = (
          window as unknown as Record<string, { invoke: (command: string, args?: unknown) => Promise<unknown> }>
        )[property]!;
        const windows = (await host.invoke('plugin:screenshots|get_screenshotable_windows')) as {
          id: number;
          title: string;
        }[];
        const own = windows.find((w) => w.title === 'Quorvandelle') ?? windows[0]!;
        const path = (await host.invoke('plugin:screenshots|get_window_screenshot', { id: own.id })) as string;
        await host.invoke('plugin:screenshots|remove_window_screenshot', { id: own.id });
        return path;
      }, bridgeProperty);
      expect(file).toMatch(/\.png$/);
      expect(existsSync(file)).toBe(false);
      await page.getByRole('button', { name: 'Screenshot', exact: true }).click();
      await page.getByText('Screenshot captured. You can now annotate it.').waitFor({ timeout: 20000 });
      // The host's file of the capture is gone once read. The capture asks
      // for the removal without waiting for it, so the file system is
      // watched until the file is gone; removing it again then fails.
      await poll('the capture file to be removed', async () => (existsSync(file) ? undefined : true));
      const secondRemoval = await page.evaluate(async (property) => {
        const host = (window as unknown as Record<string, { invoke: (command: string, args?: unknown) => Promise<unknown> }>)[property]!;
        const windows = (await host.invoke('plugin:screenshots|get_screenshotable_windows')) as { id: number; title: string }[];
        const own = windows.find((w) => w.title === 'Quorvandelle') ?? windows[0]!;
        try {
          await host.invoke('plugin:screenshots|remove_window_screenshot', { id: own.id });
        } catch (error) {
          return String(error);
        }
        return 'still there';
      }, bridgeProperty);
      expect(secondRemoval).not.toBe('still there');
      await dragRectangle(page, [10, 20], [40, 50]);
      await saveAndOpenGallery(page);
      const stored = await storedColours(page, [
        [70, 70],
        [10, 35],
      ]);
      expect(stored.width).toBe(3840);
      expect(near(stored.colours[0]!, swatch), `preview colour ${stored.colours[0]}`).toBe(true);
      expect(near(stored.colours[1]!, [255, 0, 0]), `mark colour ${stored.colours[1]}`).toBe(true);
      await deleteStored(page, jwt, resourceId);
      session!.assertNoOutsideTraffic();
    },
    120000,
  );
});
