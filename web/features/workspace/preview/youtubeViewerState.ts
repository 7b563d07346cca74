import { youtubeErrorCode, youtubeHosts } from './youtubeRules';

export const defaultVideoDuration = 600;

/** The player a message came from: the video and the host it was built for. */
export interface PlayerSource {
  videoId: string;
  playerHost: string;
}

/**
 * What the viewer knows of its player. Each player is built for one video
 * on one host (`PlayerSource`); what it says lasts until the pane's own
 * reset moves to another video or host, which builds a new player.
 */
export interface ViewerState extends PlayerSource {
  /** The one retry on the no-cookie host has been made. */
  triedNoCookieHost: boolean;
  /** A player has been ready; stays so for the pane's life. */
  isPlayerReady: boolean;
  /** The player reported an error that is not retried: the error view shows. */
  hasError: boolean;
  youtubeErrorCode: number | null;
  /** The video's length in seconds: the default until playback has begun and the player told it. */
  videoDuration: number;
  currentTime: number;
  /** The last state change said "playing". */
  isPlaying: boolean;
  /** The video has played on this page: a length the player tells now counts. */
  hasPlayed: boolean;
  /** The last length above 0 the player told. */
  reportedDuration: number | null;
}

export type ViewerMessage =
  /** The pane's selection reset, with the video id of its link. */
  | { type: 'reset'; videoId: string }
  /** The player's `initialDelivery` or `infoDelivery`: what it reports of itself. */
  | { type: 'delivery'; from: PlayerSource; currentTime: number | null; duration: number | null }
  | { type: 'ready'; from: PlayerSource }
  | { type: 'error'; from: PlayerSource; data: unknown }
  | { type: 'stateChange'; from: PlayerSource; state: number };

export interface ViewerStep {
  state: ViewerState;
  /** What the pane's loading text becomes, when the step changes it. */
  loading?: boolean;
}

export const playingState = 1;

export const initialViewerState: ViewerState = {
  videoId: '',
  playerHost: youtubeHosts.standard,
  triedNoCookieHost: false,
  isPlayerReady: false,
  hasError: false,
  youtubeErrorCode: null,
  videoDuration: defaultVideoDuration,
  currentTime: 0,
  isPlaying: false,
  hasPlayed: false,
  reportedDuration: null,
};

/** Whether a message comes from the player the state is about (a replaced player's late words do not count). */
export function isCurrentPlayer(state: ViewerState, from: PlayerSource): boolean {
  return from.videoId === state.videoId && from.playerHost === state.playerHost;
}

/** A new player for `source`: nothing it said yet; the same video keeps its length. */
function rebuilt(
  state: ViewerState,
  source: PlayerSource,
  triedNoCookieHost: boolean,
): ViewerState {
  const sameVideo = source.videoId === state.videoId;
  return {
    ...state,
    ...source,
    triedNoCookieHost,
    hasError: false,
    youtubeErrorCode: null,
    currentTime: 0,
    isPlaying: false,
    ...(sameVideo
      ? {}
      : { videoDuration: defaultVideoDuration, hasPlayed: false, reportedDuration: null }),
  };
}

/**
 * The viewer's next state after a message of its player or a reset of the
 * pane, in whatever order they come. `isDesktopPreview` (the page is not
 * on an http(s) origin) allows the one retry on the no-cookie host.
 */
export function viewerStep(
  state: ViewerState,
  message: ViewerMessage,
  isDesktopPreview: boolean,
): ViewerStep {
  if (message.type === 'reset') {
    const source = { videoId: message.videoId, playerHost: youtubeHosts.standard };
    // The same player stays, and so does what it said: it will not say it again.
    if (isCurrentPlayer(state, source)) return { state };
    const next = rebuilt(state, source, false);
    // A player that was shown is built afresh and loads again.
    return state.videoId === '' && message.videoId !== ''
      ? { state: next }
      : { state: next, loading: true };
  }
  if (!isCurrentPlayer(state, message.from)) return { state };
  switch (message.type) {
    case 'delivery': {
      const duration = message.duration !== null && message.duration > 0 ? message.duration : null;
      return {
        state: {
          ...state,
          currentTime: message.currentTime ?? state.currentTime,
          reportedDuration: duration ?? state.reportedDuration,
          videoDuration: duration !== null && state.hasPlayed ? duration : state.videoDuration,
        },
      };
    }
    case 'ready':
      return {
        state: { ...state, isPlayerReady: true, hasError: false, youtubeErrorCode: null },
        loading: false,
      };
    case 'error': {
      const code = youtubeErrorCode(message.data);
      const retry =
        (code === 5 || code === null) &&
        isDesktopPreview &&
        !state.triedNoCookieHost &&
        state.playerHost === youtubeHosts.standard;
      if (retry) {
        const source = { videoId: state.videoId, playerHost: youtubeHosts.noCookie };
        const next = rebuilt(state, source, true);
        return { state: { ...next, youtubeErrorCode: code }, loading: true };
      }
      return { state: { ...state, hasError: true, youtubeErrorCode: code }, loading: false };
    }
    case 'stateChange': {
      const playing = message.state === playingState;
      if (!playing) return { state: { ...state, isPlaying: false } };
      return {
        state: {
          ...state,
          isPlaying: true,
          hasPlayed: true,
          videoDuration: state.reportedDuration ?? state.videoDuration,
        },
      };
    }
  }
}

/** Whether two states show the same: the time and what is kept for later are not shown. */
export function sameShownState(a: ViewerState, b: ViewerState): boolean {
  return (
    a.videoId === b.videoId &&
    a.playerHost === b.playerHost &&
    a.triedNoCookieHost === b.triedNoCookieHost &&
    a.isPlayerReady === b.isPlayerReady &&
    a.hasError === b.hasError &&
    a.youtubeErrorCode === b.youtubeErrorCode &&
    a.videoDuration === b.videoDuration &&
    a.isPlaying === b.isPlaying
  );
}
