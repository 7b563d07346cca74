/**
 * Hooks for the end-to-end specs, installed on `window` only by the test
 * build of the client (`npm run build:e2e`). They let a spec drive the data
 * layer as a screen would and read the store, without going through the
 * screens that are not built yet. The production bundle leaves this module
 * out entirely.
 */
import type { AddLinksResult } from '../data/records';
import type { AutoAnalyzeSliceState } from '../data/analysis/autoAnalyzeSlice';
import { startAutoAnalysis } from '../data/analysis/autoAnalyzeSlice';
import { spaceThunks, type AddLinksData } from '../data/spaces/spaceThunks';
import { youtubeHosts } from '../features/workspace/preview/youtubeRules';
import { holdScreen, releaseScreen, screenHeld } from './routing/screenHolds';
import { appStore } from './store';

export interface QvTestHooks {
  /** Adds links to a space through the data layer; resolves with the back end's answer. */
  addLinks: (spaceId: string, data: AddLinksData) => Promise<AddLinksResult>;
  /** Acts on an add-links answer as the assistant does after adding links. */
  startAutoAnalysis: (result: Partial<AddLinksResult>) => void;
  /** The store's automatic-analysis state, as a plain copy. */
  autoAnalyze: () => AutoAnalyzeSliceState;
  /** Holds the next fetch of a screen's script ("space page") until `releaseScreen`. */
  holdScreen: (name: string) => void;
  /** Whether the page has asked for the held screen's script and waits for it. */
  screenHeld: (name: string) => boolean;
  releaseScreen: (name: string) => void;
  /**
   * Builds the video player from a stand-in on loopback (its origin) instead
   * of the video service, on this page and on every page opened after it.
   */
  setPlayerStandIn: (origin: string) => void;
}

const playerStandInKey = 'qv-test-player-stand-in';

function applyPlayerStandIn(origin: string | null) {
  if (origin && /^http:\/\/127\.0\.0\.1:\d+$/.test(origin))
    Object.assign(youtubeHosts, { standard: origin, noCookie: origin });
}

declare global {
  interface Window {
    qvTestHooks?: QvTestHooks;
  }
}

export function installTestHooks(target: Window = window): void {
  applyPlayerStandIn(target.localStorage.getItem(playerStandInKey));
  target.qvTestHooks = {
    addLinks: (spaceId, data) =>
      appStore.dispatch(spaceThunks.addLinks({ spaceId, data })).unwrap(),
    startAutoAnalysis: (result) => appStore.dispatch(startAutoAnalysis(result)),
    autoAnalyze: () => structuredClone(appStore.getState().autoAnalyze),
    holdScreen,
    screenHeld,
    releaseScreen,
    setPlayerStandIn: (origin) => {
      target.localStorage.setItem(playerStandInKey, origin);
      applyPlayerStandIn(origin);
    },
  };
}
