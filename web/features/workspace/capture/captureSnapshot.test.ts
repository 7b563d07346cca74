import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { hostBridgeProperty } from '../../../shared/host/isDesktopHost';
import {
  captureFailureMessage,
  captureSnapshot,
  type CaptureControls,
  type CaptureEnvironment,
  type CapturePlayer,
  type CaptureView,
} from './captureSnapshot';
import { captureHost, type ScreenshotableWindow } from './hostCapture';
import {
  colourOf,
  drawCalls,
  fakeImage,
  installFakeCanvas,
  paint,
  type Rgba,
} from '../../../test/fakeCanvas';
import { newCanvas } from './imageRoutines';
import { chooseCaptureWindow, fileAddress, type RoadDeps } from './roads';

const host = window as unknown as Record<string, unknown>;
const picture: Rgba = [30, 120, 200, 255];
const white: Rgba = [255, 255, 255, 255];
const black: Rgba = [0, 0, 0, 255];
const capturePath = 'C:\\Users\\ann\\AppData\\Roaming\\ai.quorvandelle.app\\captures\\window-1.png';

/** A host bridge that answers the capture commands and records every call. */
function installBridge(
  answers: Partial<Record<string, (args: Record<string, unknown>) => unknown>> = {},
) {
  const calls: [string, Record<string, unknown>][] = [];
  const defaults: Record<string, (args: Record<string, unknown>) => unknown> = {
    'plugin:screenshots|get_screenshotable_windows': () => [
      { id: 7, title: 'Other program' },
      { id: 1, title: 'Quorvandelle' },
    ],
    'plugin:screenshots|get_window_screenshot': () => capturePath,
    'plugin:screenshots|remove_window_screenshot': () => null,
    read_file_as_base64: () => 'iVBORw0KGgo=',
  };
  host[hostBridgeProperty] = {
    invoke: async (command: string, args: Record<string, unknown> = {}) => {
      calls.push([command, args]);
      const answer = answers[command] ?? defaults[command];
      if (!answer) throw `Command ${command} not found`;
      return answer(args);
    },
    convertFileSrc: (path: string) => `quorvandelle-file://localhost/${encodeURIComponent(path)}`,
  };
  return calls;
}

type Box = { left: number; top: number; width: number; height: number };
const domRect = (box: Box) =>
  ({ ...box, right: box.left + box.width, bottom: box.top + box.height }) as DOMRect;

function makeTarget(
  className: string,
  rect: Box = { left: 100, top: 50, width: 1000, height: 500 },
) {
  const target = document.createElement('div');
  target.className = className;
  target.getBoundingClientRect = () => domRect(rect);
  document.body.append(target);
  return target;
}

/** Puts `target` into a scrolling area whose inside is `inside`, within a 1 px border. */
function scrollingArea(target: HTMLElement, inside: Box) {
  const area = document.createElement('div');
  area.style.overflowY = 'auto';
  area.getBoundingClientRect = () =>
    domRect({
      left: inside.left - 1,
      top: inside.top - 1,
      width: inside.width + 2,
      height: inside.height + 2,
    });
  for (const [name, value] of Object.entries({
    clientLeft: 1,
    clientTop: 1,
    clientWidth: inside.width,
    clientHeight: inside.height,
  }))
    Object.defineProperty(area, name, { value });
  target.replaceWith(area);
  area.append(target);
}

function makeControls() {
  const dialog: { canvas: HTMLCanvasElement; message?: string }[] = [];
  const errors: string[] = [];
  const capturingSeen: boolean[] = [];
  const controls: CaptureControls = {
    capturing: { current: false },
    setCapturing: (on) => capturingSeen.push(on),
    selfExpanded: { current: true },
    setSelfExpanded: vi.fn(),
    wasPlayingBeforeCapture: { current: false },
    openScreenshotDialog: (canvas, message) => {
      canvas.toDataURL('image/jpeg', 1);
      dialog.push({ canvas, message });
    },
    toastError: (text) => errors.push(text),
  };
  return { controls, dialog, errors, capturingSeen };
}

function makeEnv(overrides: Partial<RoadDeps> = {}, desktop = false) {
  const images: string[] = [];
  const roads: RoadDeps = {
    loadHost: async () => captureHost,
    loadImage: async (address) => {
      images.push(address);
      if (address.startsWith('data:image/png;base64,')) return fakeImage(2560, 1600, picture);
      throw new Error('image load failed');
    },
    html2canvas: async () => async () => paint(newCanvas(1000, 500), picture),
    renderPdfPage: async () => {
      throw new Error('no PDF here');
    },
    youTubeCover: async () => {
      throw new Error('image load failed');
    },
    viewport: () => ({ width: 1280, height: 800 }),
    ...overrides,
  };
  const env: CaptureEnvironment = { isDesktopHost: () => desktop, roads, wait: async () => {} };
  return { env, images };
}

const view = (linkKind: string, extra: Partial<CaptureView> = {}): (() => CaptureView) => {
  const current: CaptureView = {
    linkKind,
    link: 'https://example.com/article',
    resourceLink: 'https://example.com/article',
    pdfLocation: null,
    player: null,
    isPlayerReady: false,
    ...extra,
  };
  return () => current;
};

function stubDisplayMedia(getDisplayMedia?: () => Promise<MediaStream>) {
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: getDisplayMedia ? { getDisplayMedia } : {},
  });
}

beforeEach(() => {
  installFakeCanvas();
  stubDisplayMedia();
});

afterEach(() => {
  delete host[hostBridgeProperty];
  document.body.innerHTML = '';
});

describe('the window road in the desktop host', () => {
  it('captures the window titled exactly after the app, wherever it stands', () => {
    const w = (id: number, title: string): ScreenshotableWindow => ({ id, title });
    expect(chooseCaptureWindow([w(3, 'Quorvandelle - Help'), w(4, 'Quorvandelle')])?.id).toBe(4);
    expect(chooseCaptureWindow([w(3, 'Editor'), w(5, 'Quorvandelle - Help')])?.id).toBe(5);
    expect(chooseCaptureWindow([w(8, 'Editor'), w(9, 'Terminal')])?.id).toBe(8);
    expect(chooseCaptureWindow([])).toBeUndefined();
  });

  it('tries the three addresses, then reads the file as base64, crops the target and removes the file', async () => {
    const calls = installBridge();
    makeTarget('webpage-preview-container');
    const { controls, dialog, errors } = makeControls();
    const { env, images } = makeEnv({}, true);

    await captureSnapshot(view('webpage'), controls, env);

    expect(errors).toEqual([]);
    expect(images).toEqual([
      `quorvandelle-file://localhost/${encodeURIComponent(capturePath)}`,
      'file:///C:/Users/ann/AppData/Roaming/ai.quorvandelle.app/captures/window-1.png',
      capturePath,
      'data:image/png;base64,iVBORw0KGgo=',
    ]);
    expect(calls.map(([command, args]) => [command, args.id ?? args.path])).toEqual([
      ['plugin:screenshots|get_screenshotable_windows', undefined],
      ['plugin:screenshots|get_window_screenshot', 1],
      ['read_file_as_base64', capturePath],
      ['plugin:screenshots|remove_window_screenshot', 1],
    ]);
    const [shown] = dialog;
    expect([shown!.canvas.width, shown!.canvas.height, shown!.message]).toEqual([
      3840,
      1920,
      undefined,
    ]);
    // The 1000 × 500 target at (100, 50) of a 1280 × 800 viewport, in a 2560 × 1600 image.
    const crop = drawCalls.get(shown!.canvas)![0]![0] as HTMLCanvasElement;
    expect(drawCalls.get(crop)![0]!.slice(1)).toEqual([200, 100, 2000, 1000, 0, 0, 2000, 1000]);
  });

  it('crops only what shows of a target taller than its scrolling area', async () => {
    installBridge();
    // The area ends 100 px above the target's bottom edge and 20 px left of its right edge.
    scrollingArea(makeTarget('pdf-container'), { left: 80, top: 20, width: 1000, height: 430 });
    const { controls, dialog, errors } = makeControls();
    const { env } = makeEnv({}, true);

    await captureSnapshot(view('pdf'), controls, env);

    expect(errors).toEqual([]);
    const [shown] = dialog;
    // 980 × 400 of the viewport at (100, 50), twice that in the window's image.
    expect([shown!.canvas.width, shown!.canvas.height]).toEqual([3840, 1567]);
    const crop = drawCalls.get(shown!.canvas)![0]![0] as HTMLCanvasElement;
    expect(drawCalls.get(crop)![0]!.slice(1)).toEqual([200, 100, 1960, 800, 0, 0, 1960, 800]);
  });

  it('builds file addresses for both kinds of path', () => {
    expect(fileAddress('/home/ann/.local/share/captures/window 1.png')).toBe(
      'file:///home/ann/.local/share/captures/window%201.png',
    );
    expect(fileAddress('C:\\data\\w.png')).toBe('file:///C:/data/w.png');
  });

  it('passes over an address whose image the page may not read and takes the next', async () => {
    installBridge();
    makeTarget('webpage-preview-container');
    const { controls, dialog, errors } = makeControls();
    const { env, images } = makeEnv(
      {
        loadImage: async (address) => {
          images.push(address);
          if (address.startsWith('quorvandelle-file:'))
            return fakeImage(2560, 1600, picture, { taint: true });
          if (address.startsWith('data:')) return fakeImage(2560, 1600, picture);
          throw new Error('image load failed');
        },
      },
      true,
    );

    await captureSnapshot(view('webpage'), controls, env);

    expect(errors).toEqual([]);
    expect(dialog).toHaveLength(1);
    expect(images.at(-1)).toMatch(/^data:image\/png;base64,/);
  });

  it.each([
    [
      'the base64 read is refused',
      { read_file_as_base64: () => Promise.reject('failed to read file: denied') },
    ],
    ['the capture is blank', {}],
  ])('removes the host file also when %s', async (_, answers) => {
    const calls = installBridge(answers);
    makeTarget('webpage-preview-container');
    const { controls, dialog, errors } = makeControls();
    const blank = Object.keys(answers).length === 0;
    const { env } = makeEnv(
      blank
        ? {
            loadImage: async (address) => {
              if (address.startsWith('data:')) return fakeImage(2560, 1600, black);
              throw new Error('image load failed');
            },
          }
        : {},
      true,
    );

    await captureSnapshot(view('webpage'), controls, env);

    expect(dialog).toEqual([]);
    expect(errors).toEqual([
      blank
        ? 'Failed to capture screenshot: Window screenshot capture returned empty frame'
        : 'An unexpected error occurred while capturing',
    ]);
    expect(calls.map(([command]) => command)).toContain(
      'plugin:screenshots|remove_window_screenshot',
    );
  });

  it.each([
    [
      'an empty window list',
      { 'plugin:screenshots|get_screenshotable_windows': () => [] },
      'Failed to capture screenshot: No screenshotable windows found',
    ],
    [
      'a refused capture',
      { 'plugin:screenshots|get_window_screenshot': () => Promise.reject('Window not found') },
      'An unexpected error occurred while capturing',
    ],
  ])('reports %s and never falls back to the browser roads', async (_, answers, toast) => {
    installBridge(answers);
    makeTarget('webpage-preview-container');
    const getDisplayMedia = vi.fn(() => Promise.reject(new Error('never')));
    stubDisplayMedia(getDisplayMedia);
    const html2canvas = vi.fn();
    const { controls, errors } = makeControls();
    const { env } = makeEnv({ html2canvas }, true);

    await captureSnapshot(view('webpage'), controls, env);

    expect(errors).toEqual([toast]);
    expect(getDisplayMedia).not.toHaveBeenCalled();
    expect(html2canvas).not.toHaveBeenCalled();
  });
});

describe('the browser roads', () => {
  it('falls back to the page drawing when sharing is refused, without an error toast', async () => {
    stubDisplayMedia(() => Promise.reject(new DOMException('refused', 'NotAllowedError')));
    makeTarget('pdf-container');
    const { controls, dialog, errors } = makeControls();
    const pdf = paint(newCanvas(3840, 4970), picture);
    const renderPdfPage = vi.fn(async () => pdf);
    const { env } = makeEnv({ renderPdfPage });

    await captureSnapshot(
      view('pdf', { link: 'https://example.com/paper.pdf', pdfLocation: { line: 120 } }),
      controls,
      env,
    );

    expect(errors).toEqual([]);
    expect(renderPdfPage).toHaveBeenCalledWith('https://example.com/paper.pdf', 3);
    expect(dialog).toEqual([
      { canvas: pdf, message: 'Captured this PDF page. You can annotate or save.' },
    ]);
  });

  it('reports the sharing failure when the page drawing fails too', async () => {
    stubDisplayMedia(() => Promise.reject(new DOMException('refused', 'NotAllowedError')));
    makeTarget('webpage-preview-container');
    const { controls, dialog, errors } = makeControls();
    const { env } = makeEnv({
      html2canvas: async () => async () => paint(newCanvas(900, 400), white),
    });

    await captureSnapshot(view('webpage'), controls, env);

    expect(dialog).toEqual([]);
    expect(errors).toEqual(['Please allow screen capture permission to take a screenshot']);
  });

  it('draws the element without screen sharing, and refuses a tainted rendering instead of throwing', async () => {
    makeTarget('notion-container');
    const { controls, dialog, errors } = makeControls();
    const { env } = makeEnv({
      html2canvas: async () => async () => paint(newCanvas(1000, 500), picture, { taint: true }),
    });

    await captureSnapshot(view('notion'), controls, env);

    expect(dialog).toEqual([]);
    expect(errors).toEqual([
      'Failed to capture screenshot: Unable to capture visible iframe frame in this runtime',
    ]);
  });

  it('renders with html2canvas at a scale between 1 and 2, 3840 px wide', async () => {
    makeTarget('twitter-embed-container', { left: 0, top: 0, width: 1280, height: 720 });
    const { controls, dialog } = makeControls();
    const render = vi.fn(async () => paint(newCanvas(2560, 1440), picture));
    const { env } = makeEnv({ html2canvas: async () => render });

    await captureSnapshot(view('twitter'), controls, env);

    expect(render).toHaveBeenCalledWith(expect.any(HTMLElement), {
      useCORS: true,
      allowTaint: true,
      logging: false,
      foreignObjectRendering: true,
      backgroundColor: null,
      scale: 2,
    });
    expect([dialog[0]!.canvas.width, dialog[0]!.canvas.height]).toEqual([3840, 2160]);
  });

  it('takes a YouTube cover, tries it again after a white rendering, and pauses and resumes the player', async () => {
    makeTarget('youtube-preview preview-iframe');
    const player: CapturePlayer = {
      getPlayerState: () => 1,
      pauseVideo: vi.fn(),
      playVideo: vi.fn(),
    };
    const cover = paint(newCanvas(3840, 1920), picture);
    const youTubeCover = vi
      .fn()
      .mockRejectedValueOnce(new Error('image load failed'))
      .mockResolvedValueOnce(cover);
    const { controls, dialog, errors } = makeControls();
    const { env } = makeEnv({
      youTubeCover,
      html2canvas: async () => async () => paint(newCanvas(1000, 500), white),
    });
    const youtube = view('youtube', {
      resourceLink: 'https://www.youtube.com/watch?v=dQw4w9WgXcQ',
      player,
      isPlayerReady: true,
    });

    await captureSnapshot(youtube, controls, env);

    expect(youTubeCover).toHaveBeenCalledTimes(2);
    expect(youTubeCover).toHaveBeenCalledWith('dQw4w9WgXcQ', 3840, 1000, 500);
    expect(dialog).toEqual([
      {
        canvas: cover,
        message: 'Captured video cover image (desktop). You can annotate or save.',
      },
    ]);
    expect(errors).toEqual([]);
    expect(player.pauseVideo).toHaveBeenCalled();
    expect(controls.wasPlayingBeforeCapture.current).toBe(true);
    expect(player.playVideo).not.toHaveBeenCalled();

    // A failed capture plays the video again.
    installBridge({ 'plugin:screenshots|get_screenshotable_windows': () => [] });
    await captureSnapshot(youtube, controls, { ...env, isDesktopHost: () => true });
    expect(player.playVideo).toHaveBeenCalledTimes(1);
    expect(controls.wasPlayingBeforeCapture.current).toBe(false);
  });
});

describe('captureSnapshot', () => {
  it.each<[string, CapturePlayer['getPlayerState']]>([
    [
      'throws',
      () => {
        throw new Error('player gone');
      },
    ],
    ['rejects', () => Promise.reject(new Error('player gone'))],
  ])('captures a video whose state query %s, as a paused one', async (_, getPlayerState) => {
    makeTarget('youtube-preview preview-iframe');
    const player: CapturePlayer = { getPlayerState, pauseVideo: vi.fn(), playVideo: vi.fn() };
    const { controls, dialog, errors, capturingSeen } = makeControls();

    await expect(
      captureSnapshot(view('youtube', { player, isPlayerReady: true }), controls, makeEnv().env),
    ).resolves.toBeUndefined();

    expect(dialog).toHaveLength(1);
    expect(errors).toEqual([]);
    expect(capturingSeen).toEqual([true, false]);
    expect(player.pauseVideo).toHaveBeenCalled();
    expect(controls.wasPlayingBeforeCapture.current).toBe(false);
  });

  it('refuses a second capture while one runs and a YouTube capture without a player', async () => {
    const { controls, errors, capturingSeen } = makeControls();
    controls.capturing.current = true;
    await captureSnapshot(view('webpage'), controls, makeEnv().env);
    controls.capturing.current = false;
    await captureSnapshot(view('youtube'), controls, makeEnv().env);
    expect(errors).toEqual([
      'Already capturing. Please wait.',
      'Video player not ready. Please try again.',
    ]);
    expect(capturingSeen).toEqual([]);
  });

  it('ends quietly without a target, widening the pane first, and always unmarks the target', async () => {
    const { controls, errors, capturingSeen, dialog } = makeControls();
    controls.selfExpanded.current = false;
    const waits: number[] = [];
    const { env } = makeEnv();
    await captureSnapshot(view('webpage'), controls, {
      ...env,
      wait: async (ms) => void waits.push(ms),
    });
    expect([errors, dialog, capturingSeen, waits]).toEqual([[], [], [true, false], [500]]);
    expect(controls.setSelfExpanded).toHaveBeenCalledWith(true);

    const target = makeTarget('youtube-preview preview-iframe');
    const marked: string[] = [];
    const player = { pauseVideo: () => marked.push(target.className) };
    await captureSnapshot(view('youtube', { player, isPlayerReady: true }), controls, env);
    expect(marked).toEqual(['youtube-preview preview-iframe capturing-snapshot hide-controls']);
    expect(target.className).toBe('youtube-preview preview-iframe');
    expect(controls.capturing.current).toBe(false);
  });

  it.each<[string, unknown, string]>([
    [
      'a refused share',
      new DOMException('x', 'NotAllowedError'),
      'Please allow screen capture permission to take a screenshot',
    ],
    [
      'no capture device',
      new DOMException('x', 'NotFoundError'),
      'Screen capture not supported in this browser',
    ],
    [
      'an error object',
      new Error('image load failed'),
      'Failed to capture screenshot: image load failed',
    ],
    [
      'a host error text',
      'Command not allowed by ACL',
      'An unexpected error occurred while capturing',
    ],
    ['nothing at all', undefined, 'An unexpected error occurred while capturing'],
  ])('reports %s', (_, error, toast) => {
    expect(captureFailureMessage(error)).toBe(toast);
  });

  it('hands on the picture it drew, whatever colour the target had', async () => {
    makeTarget('webpage-preview-container');
    const { controls, dialog } = makeControls();
    await captureSnapshot(view('webpage'), controls, makeEnv().env);
    expect(colourOf(dialog[0]!.canvas)).toEqual(picture);
  });
});
