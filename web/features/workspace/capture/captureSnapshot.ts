import { isDesktopHost } from '../../../shared/host/isDesktopHost';
import { visiblePart, wait, type TargetRect } from './imageRoutines';
import type { PdfPlace } from './pdfPage';
import {
  defaultRoadDeps,
  displayMediaRoad,
  domRoad,
  offersDisplayMedia,
  windowRoad,
  type CaptureSubject,
  type RoadDeps,
  type RoadResult,
} from './roads';

/** The element of each link kind's preview whose on-screen box is captured. */
const targetSelectors: Record<string, string> = {
  youtube: '.youtube-preview.preview-iframe',
  twitter: '.twitter-embed-container',
  linkedin: '.linkedin-embed-container',
  notion: '.notion-container',
  google_doc: '.google-doc-container',
  google_drive: '.google-doc-container',
  pdf: '.pdf-container',
  github: '.pdf-container',
  webpage: '.webpage-preview-container',
  chatgpt: '.webpage-preview-container',
};

export function captureTargetSelector(linkKind: string): string {
  return targetSelectors[linkKind] ?? '.preview-iframe-container';
}

const clipping = /\b(auto|scroll|hidden|clip)\b/;

/**
 * The boxes that cut what shows of `element`: the inside (within borders
 * and scroll bars) of every ancestor that clips or scrolls, and the viewport.
 */
function clipBoxes(
  element: HTMLElement,
  viewport: { width: number; height: number },
): TargetRect[] {
  const boxes: TargetRect[] = [{ left: 0, top: 0, ...viewport }];
  for (let at = element.parentElement; at; at = at.parentElement) {
    const style = getComputedStyle(at);
    if (!clipping.test(`${style.overflowX} ${style.overflowY}`)) continue;
    const box = at.getBoundingClientRect();
    boxes.push({
      left: box.left + at.clientLeft,
      top: box.top + at.clientTop,
      width: at.clientWidth,
      height: at.clientHeight,
    });
  }
  return boxes;
}

export const ALREADY_CAPTURING = 'Already capturing. Please wait.';
export const PLAYER_NOT_READY = 'Video player not ready. Please try again.';

/** The toast text of a failed capture. */
export function captureFailureMessage(error: unknown): string {
  if (typeof error === 'object' && error !== null) {
    const { name, message } = error as { name?: unknown; message?: unknown };
    if (name === 'NotAllowedError')
      return 'Please allow screen capture permission to take a screenshot';
    if (name === 'NotFoundError') return 'Screen capture not supported in this browser';
    return `Failed to capture screenshot: ${typeof message === 'string' ? message : String(message)}`;
  }
  return 'An unexpected error occurred while capturing';
}

/** The YouTube player as the capture uses it. */
export interface CapturePlayer {
  /** The player's state (1 playing, 2 paused); the embed's wrapper answers with a promise. */
  getPlayerState?: () => number | Promise<number>;
  pauseVideo?: () => unknown;
  playVideo?: () => unknown;
}

/** What the capture reads of the preview, at the moment it asks. */
export interface CaptureView {
  linkKind: string;
  link: string;
  resourceLink: string | null;
  pdfLocation: PdfPlace | null;
  player: CapturePlayer | null;
  isPlayerReady: boolean;
}

/** The preview's state that the capture changes, and its ways of telling the user. */
export interface CaptureControls {
  capturing: { current: boolean };
  setCapturing: (on: boolean) => void;
  selfExpanded: { current: boolean };
  setSelfExpanded: (on: boolean) => void;
  wasPlayingBeforeCapture: { current: boolean };
  openScreenshotDialog: (canvas: HTMLCanvasElement, message?: string) => void;
  toastError: (text: string) => void;
}

export interface CaptureEnvironment {
  isDesktopHost: () => boolean;
  roads: RoadDeps;
  /** Waits of the capture; tests shorten them. */
  wait: (ms: number) => Promise<void>;
}

export const defaultCaptureEnvironment: CaptureEnvironment = {
  isDesktopHost,
  roads: defaultRoadDeps,
  wait,
};

/**
 * Inside the desktop host only the window road; in a browser with screen
 * sharing the display-media road, falling back to the page's own drawing
 * (a failure of both reports the first); otherwise the page's own drawing.
 */
async function runRoad(subject: CaptureSubject, env: CaptureEnvironment): Promise<RoadResult> {
  if (env.isDesktopHost()) return windowRoad(subject, env.roads);
  if (offersDisplayMedia()) {
    try {
      return await displayMediaRoad(subject, env.roads);
    } catch (shared) {
      try {
        return await domRoad(subject, env.roads);
      } catch {
        throw shared;
      }
    }
  }
  return domRoad(subject, env.roads);
}

/**
 * The player's state, 2 (paused) when it offers no query or the query fails:
 * a player that cannot say whether it plays is not resumed afterwards.
 */
async function playerState(player: CapturePlayer): Promise<number> {
  try {
    return player.getPlayerState ? await player.getPlayerState() : 2;
  } catch {
    return 2;
  }
}

function resumeIfPaused(view: CaptureView, controls: CaptureControls) {
  if (controls.wasPlayingBeforeCapture.current && view.linkKind === 'youtube' && view.player) {
    view.player.playVideo?.();
    controls.wasPlayingBeforeCapture.current = false;
  }
}

/**
 * Takes a picture of the preview and hands it to the annotation dialog.
 * Never rejects: every outcome ends in the dialog, in one error toast, or,
 * without a target element, in nothing.
 */
export async function captureSnapshot(
  read: () => CaptureView,
  controls: CaptureControls,
  env: CaptureEnvironment = defaultCaptureEnvironment,
): Promise<void> {
  if (controls.capturing.current) {
    controls.toastError(ALREADY_CAPTURING);
    return;
  }
  const start = read();
  if (start.linkKind === 'youtube' && !start.player) {
    controls.toastError(PLAYER_NOT_READY);
    return;
  }
  controls.capturing.current = true;
  controls.setCapturing(true);
  let target: HTMLElement | null = null;
  try {
    if (!controls.selfExpanded.current) {
      controls.selfExpanded.current = true;
      controls.setSelfExpanded(true);
      await env.wait(500);
    }
    const view = read();
    target = document.querySelector<HTMLElement>(captureTargetSelector(view.linkKind));
    if (!target) return;
    target.classList.add('capturing-snapshot');
    if (view.linkKind === 'youtube') target.classList.add('hide-controls');
    await env.wait(150);
    const box = target.getBoundingClientRect();
    const rect = { left: box.left, top: box.top, width: box.width, height: box.height };
    const subject: CaptureSubject = {
      target,
      rect,
      shown: visiblePart(rect, clipBoxes(target, env.roads.viewport())),
      linkKind: view.linkKind,
      link: view.link,
      resourceLink: view.resourceLink,
      pdfLocation: view.pdfLocation,
    };
    if (view.linkKind === 'youtube' && view.player && view.isPlayerReady) {
      if ((await playerState(view.player)) === 1) controls.wasPlayingBeforeCapture.current = true;
      view.player.pauseVideo?.();
    }
    const result = await runRoad(subject, env);
    controls.openScreenshotDialog(result.canvas, result.message);
  } catch (error) {
    resumeIfPaused(read(), controls);
    controls.toastError(captureFailureMessage(error));
  } finally {
    target?.classList.remove('capturing-snapshot', 'hide-controls');
    controls.capturing.current = false;
    controls.setCapturing(false);
  }
}
