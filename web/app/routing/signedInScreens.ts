/*
 * The modules of the signed-in frame and of the home screen, which the
 * sign-in screen fetches ahead: after "Continue" the home then needs no
 * further script, only its data.
 */

import { createElement } from 'react';
import { startPdfFileWorker } from '../../features/workspace/preview/pdfFile';
import { loadPdfLibrary, startPdfWorker } from '../../features/workspace/preview/pdfLibrary';
import { getSignInClient } from '../../data/signIn/signInSession';
import { LoadingSpinner } from '../../shared/components/LoadingSpinner';
import { aheadOfTime } from './aheadOfTime';
import { workspaceAddress } from './openedWorkspace';
import { holdable } from './screenHolds';
import { restoreSession } from './sessionRestore';
import { resourceWorkspace } from './workspaceModule';

const mainLayout = aheadOfTime(() => import('../layouts/MainLayout'));
const homePage = aheadOfTime(() => import('../../features/home/HomePage'));

// The space page's own loading state stands in for it until its script is here.
const spaceRoute = aheadOfTime(
  holdable('space page', () => import('./SpaceRoute')),
  createElement(LoadingSpinner, { label: 'Loading space' }),
);

export const MainLayout = mainLayout.Screen;
export const HomePage = homePage.Screen;
export const SpaceRoute = spaceRoute.Screen;

/**
 * A page opened at a resource's workspace restores its session and fetches
 * the frame, the space page, the workspace and PDF.js at once, rather than
 * each once the one before has rendered.
 */
export function preloadWorkspace(pathname: string): void {
  const opened = workspaceAddress(pathname);
  if (!opened) return;
  if (!opened.isPublic) {
    // The stored session is restored before the page's first render, not after it.
    void restoreSession(getSignInClient(), pathname);
    // A module that cannot be had now is asked for again when its route renders.
    void mainLayout.fetch().catch(() => undefined);
  }
  void spaceRoute.fetch().catch(() => undefined);
  void resourceWorkspace.fetch().catch(() => undefined);
  void loadPdfLibrary().catch(() => undefined);
  // The workers start before the page's first render holds the main thread.
  startPdfWorker();
  startPdfFileWorker();
}

/**
 * Fetches the frame and the home once the page is idle, so that the
 * sign-in screen paints first. Answers the function that calls it off when
 * it has not started yet.
 */
export function preloadSignedInHome(): () => void {
  const load = () => {
    // A module that cannot be had now is asked for again when its route renders.
    void mainLayout.fetch().catch(() => undefined);
    void homePage.fetch().catch(() => undefined);
  };
  if (typeof window.requestIdleCallback === 'function') {
    const handle = window.requestIdleCallback(load, { timeout: 1000 });
    return () => window.cancelIdleCallback(handle);
  }
  const handle = window.setTimeout(load, 0);
  return () => window.clearTimeout(handle);
}
