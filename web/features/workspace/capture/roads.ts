import type { Options as Html2CanvasOptions } from 'html2canvas';
import { parseYouTubeUrl } from '../../../data/links/linkKinds';
import type { CaptureHost, ScreenshotableWindow } from './hostCapture';
import {
  captureYouTubeCover,
  cropToCanvas,
  drawImageToCanvas,
  frameRegion,
  heightForAspect,
  isCanvasReadable,
  isMostlyDarkOrTransparent,
  isMostlyWhite,
  loadImage,
  newCanvas,
  OUTPUT_WIDTH,
  wait,
  windowCropRegion,
  type TargetRect,
} from './imageRoutines';
import { pdfPageNumber, type PdfPlace } from './pdfPage';

export const APP_WINDOW_TITLE = 'Quorvandelle';
export const COVER_MESSAGE = 'Captured video cover image (desktop). You can annotate or save.';
export const PDF_MESSAGE = 'Captured this PDF page. You can annotate or save.';
export const PDF_REFUSED = 'Unable to capture visible PDF frame in this runtime';
export const FRAME_REFUSED = 'Unable to capture visible iframe frame in this runtime';
export const EMPTY_WINDOW_FRAME = 'Window screenshot capture returned empty frame';
export const NO_WINDOWS = 'No screenshotable windows found';

/** What a road hands to the annotation dialog: the picture and, when it says more, its own message. */
export interface RoadResult {
  canvas: HTMLCanvasElement;
  message?: string;
}

/** What the roads read of the preview at the moment of the capture. */
export interface CaptureSubject {
  target: HTMLElement;
  /** The target's whole box. */
  rect: TargetRect;
  /**
   * The part of it on screen: a target taller than the preview's scrolling
   * area, or scrolled partly out, is cut where the area ends, so a picture
   * of the screen holds the target alone.
   */
  shown: TargetRect;
  linkKind: string;
  /** The selected link. */
  link: string;
  /** The `link` of the selected resource, where one matches. */
  resourceLink: string | null;
  pdfLocation: PdfPlace | null;
}

type Html2Canvas = (
  element: HTMLElement,
  options?: Partial<Html2CanvasOptions>,
) => Promise<HTMLCanvasElement>;

/** The outside pieces the roads use; tests hand in fakes. */
export interface RoadDeps {
  loadHost: () => Promise<CaptureHost>;
  loadImage: (address: string) => Promise<HTMLImageElement>;
  html2canvas: () => Promise<Html2Canvas>;
  renderPdfPage: (link: string, page: number) => Promise<HTMLCanvasElement>;
  youTubeCover: typeof captureYouTubeCover;
  viewport: () => { width: number; height: number };
}

let hostModule: Promise<CaptureHost> | null = null;

export const defaultRoadDeps: RoadDeps = {
  loadHost: () => {
    hostModule ??= import('./hostCapture').then((module) => module.captureHost);
    return hostModule;
  },
  loadImage,
  html2canvas: async () => (await import('html2canvas')).default,
  renderPdfPage: async (link, page) => (await import('./pdfPage')).renderPdfPage(link, page),
  youTubeCover: captureYouTubeCover,
  viewport: () => ({ width: window.innerWidth, height: window.innerHeight }),
};

const aspectOf = (rect: TargetRect) => rect.width / Math.max(rect.height, 1);

/** The application's own window: titled exactly so, else the first whose title holds the name, else the first. */
export function chooseCaptureWindow(
  windows: ScreenshotableWindow[],
): ScreenshotableWindow | undefined {
  return (
    windows.find((w) => w.title === APP_WINDOW_TITLE) ??
    windows.find((w) => typeof w.title === 'string' && w.title.includes(APP_WINDOW_TITLE)) ??
    windows[0]
  );
}

/** A host path as a file address: forward slashes, URI-encoded, under "file://". */
export function fileAddress(path: string): string {
  const forward = path.replace(/\\/g, '/');
  return (forward.startsWith('/') ? 'file://' : 'file:///') + encodeURI(forward);
}

/** The addresses under which the captured file is tried, in order. */
function captureAddresses(path: string, host: CaptureHost): string[] {
  const addresses: string[] = [];
  try {
    addresses.push(host.fileToUrl(path));
  } catch {
    // No address of the host's own; the other two are still worth a try.
  }
  addresses.push(fileAddress(path), path);
  return addresses;
}

/**
 * Reads the host's capture and crops the target out of it. An address
 * whose image loads but whose pixels the page may not read is passed over
 * like one that does not load; the base64 read is the last way.
 */
async function readWindowCrop(
  path: string,
  rect: TargetRect,
  host: CaptureHost,
  deps: RoadDeps,
): Promise<HTMLCanvasElement> {
  const crop = (image: HTMLImageElement) =>
    cropToCanvas(
      image,
      windowCropRegion(
        rect,
        { width: image.naturalWidth, height: image.naturalHeight },
        deps.viewport(),
      ),
    );
  for (const address of captureAddresses(path, host)) {
    const image = await deps.loadImage(address).catch(() => null);
    if (!image) continue;
    const canvas = crop(image);
    if (isCanvasReadable(canvas)) return canvas;
  }
  const base64 = await host.readFileAsBase64(path);
  return crop(await deps.loadImage(`data:image/png;base64,${base64}`));
}

/** Desktop host: photographs the application window and crops the target out of it. */
export async function windowRoad(subject: CaptureSubject, deps: RoadDeps): Promise<RoadResult> {
  const host = await deps.loadHost();
  const windows = await host.listWindows();
  const chosen = Array.isArray(windows) ? chooseCaptureWindow(windows) : undefined;
  if (!chosen) throw new Error(NO_WINDOWS);
  const path = await host.captureWindow(chosen.id);
  let crop: HTMLCanvasElement;
  try {
    crop = await readWindowCrop(path, subject.shown, host, deps);
  } finally {
    // The file is the host's copy of the page; it goes whether or not it could be read.
    host.removeWindowCapture(chosen.id).catch(() => undefined);
  }
  const canvas = drawImageToCanvas(crop, OUTPUT_WIDTH, aspectOf(subject.shown));
  if (isMostlyDarkOrTransparent(canvas)) throw new Error(EMPTY_WINDOW_FRAME);
  return { canvas };
}

/** Whether this browser can share its own tab as a display-media stream. */
export function offersDisplayMedia(): boolean {
  return (
    typeof navigator !== 'undefined' &&
    typeof navigator.mediaDevices?.getDisplayMedia === 'function'
  );
}

/** Browser: one frame of a display-media stream of the tab, cropped to the target. */
export async function displayMediaRoad(
  subject: CaptureSubject,
  deps: RoadDeps,
): Promise<RoadResult> {
  const stream = await navigator.mediaDevices.getDisplayMedia({
    video: { displaySurface: 'browser', width: { ideal: 3840 }, height: { ideal: 2160 } },
    audio: false,
    preferCurrentTab: true,
  } as DisplayMediaStreamOptions);
  const video = document.createElement('video');
  try {
    video.muted = true;
    video.srcObject = stream;
    await video.play();
    await wait(150);
    const region = frameRegion(
      subject.shown,
      { width: video.videoWidth, height: video.videoHeight },
      deps.viewport(),
      subject.linkKind === 'youtube',
    );
    const frame = cropToCanvas(video, region);
    const canvas = newCanvas(
      OUTPUT_WIDTH,
      heightForAspect(OUTPUT_WIDTH, frame.width / Math.max(frame.height, 1)),
    );
    const context = canvas.getContext('2d');
    if (!context) throw new Error('Could not get canvas context');
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'high';
    context.drawImage(frame, 0, 0, canvas.width, canvas.height);
    return { canvas };
  } finally {
    video.pause();
    for (const track of stream.getTracks()) track.stop();
  }
}

function isBlank(canvas: HTMLCanvasElement): boolean {
  return isMostlyWhite(canvas) || isMostlyDarkOrTransparent(canvas);
}

/** The page draws the target itself: a video's cover, a PDF page, or the element through html2canvas. */
export async function domRoad(subject: CaptureSubject, deps: RoadDeps): Promise<RoadResult> {
  const { rect } = subject;
  const renderElement = async () => {
    const html2canvas = await deps.html2canvas();
    const rendered = await html2canvas(subject.target, {
      useCORS: true,
      allowTaint: true,
      logging: false,
      foreignObjectRendering: true,
      backgroundColor: null,
      scale: Math.min(2, Math.max(1, OUTPUT_WIDTH / Math.max(rect.width, 1))),
    });
    return drawImageToCanvas(rendered, OUTPUT_WIDTH, aspectOf(rect));
  };

  const videoId =
    subject.linkKind === 'youtube' ? parseYouTubeUrl(subject.resourceLink ?? '').videoId : null;
  if (videoId) {
    const cover = async (): Promise<RoadResult | null> => {
      try {
        return {
          canvas: await deps.youTubeCover(videoId, OUTPUT_WIDTH, rect.width, rect.height),
          message: COVER_MESSAGE,
        };
      } catch {
        return null;
      }
    };
    const first = await cover();
    if (first) return first;
    const image = await renderElement();
    if (isMostlyWhite(image)) {
      const second = await cover();
      if (second) return second;
    }
    // A rendering the page may not read cannot be shown or saved.
    if (!isCanvasReadable(image)) throw new Error(FRAME_REFUSED);
    return { canvas: image };
  }

  if (subject.linkKind === 'pdf') {
    try {
      const canvas = await deps.renderPdfPage(subject.link, pdfPageNumber(subject.pdfLocation));
      return { canvas, message: PDF_MESSAGE };
    } catch {
      const image = await renderElement();
      if (isBlank(image)) throw new Error(PDF_REFUSED);
      return { canvas: image };
    }
  }

  const image = await renderElement();
  if (isBlank(image)) throw new Error(FRAME_REFUSED);
  return { canvas: image };
}
