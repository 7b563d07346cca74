import { useCallback, useEffect, useReducer, useRef, useState } from 'react';

import { ResourceType } from '../../../data/records';
import { isHttpOrigin, youtubeErrorCode, youtubeHosts } from './youtubeRules';
import type { PlayerChannel, PlayerEvent, YouTubePlayerLike } from './youtubePlayerChannel';

export const defaultVideoDuration = 600;
export const hoverDelayMs = 300;
export const playbackReportMs = 1000;

export interface YouTubeViewerInputs {
  linkKind: string | null;
  selectedLink: string;
  timestamp: number | null;
  isExpanded: boolean;
  onPlaybackTimeChange?: (seconds: number) => void;
  /** The preview's own loading and error flags, which the viewer shares. */
  setIsLoading: (loading: boolean) => void;
  setHasError: (error: boolean) => void;
}

/** Which video plays on which host, with the one retry and the last error. */
interface PlayerSource {
  videoId: string;
  playerHost: string;
  triedNoCookieHost: boolean;
  errorCode: number | null;
}

type PlayerSourceAction =
  | { type: 'reset'; videoId: string }
  | { type: 'ready' }
  | { type: 'error'; code: number | null; retry: boolean };

const initialPlayerSource: PlayerSource = {
  videoId: '',
  playerHost: youtubeHosts.standard,
  triedNoCookieHost: false,
  errorCode: null,
};

function playerSourceReducer(state: PlayerSource, action: PlayerSourceAction): PlayerSource {
  switch (action.type) {
    case 'reset':
      return { ...initialPlayerSource, videoId: action.videoId };
    case 'ready':
      return state.errorCode === null ? state : { ...state, errorCode: null };
    case 'error':
      return action.retry
        ? {
            ...state,
            errorCode: action.code,
            triedNoCookieHost: true,
            playerHost: youtubeHosts.noCookie,
          }
        : { ...state, errorCode: action.code };
  }
}

function pageOrigin(): string {
  return typeof window !== 'undefined' ? window.location.origin : '';
}

/** Sets the player frame's referrer policy, whenever the player hands its frame over. */
function fixPlayerReferrerPolicy(player: YouTubePlayerLike | null | undefined) {
  if (!player) return;
  try {
    void Promise.resolve(player.getIframe())
      .then((frame) => frame?.setAttribute('referrerpolicy', 'strict-origin-when-cross-origin'))
      .catch(() => {});
  } catch {
    // A player that is gone has no frame.
  }
}

/**
 * The state of the YouTube viewer, kept in the preview beside its own: the
 * player's readiness, playing state and duration, the one retry on the
 * no-cookie host, the error code, the hover gate of the wide pane, seeking
 * to chosen times and the playback report.
 */
export function useYouTubeViewer({
  linkKind,
  selectedLink,
  timestamp,
  isExpanded,
  onPlaybackTimeChange,
  setIsLoading,
  setHasError,
}: YouTubeViewerInputs) {
  const [source, updateSource] = useReducer(playerSourceReducer, initialPlayerSource);
  const { videoId, playerHost, triedNoCookieHost } = source;
  const youtubeErrorCodeState = source.errorCode;
  const [isPlayerReady, setIsPlayerReady] = useState(false);
  const [isPlaying, setIsPlaying] = useState(false);
  const [videoDuration, setVideoDuration] = useState(defaultVideoDuration);
  const [isHoverEnabled, setIsHoverEnabled] = useState(false);
  const playerRef = useRef<PlayerChannel | null>(null);
  const hoverTimerRef = useRef<ReturnType<typeof setTimeout> | null>(null);
  const alive = useRef(true);

  const origin = pageOrigin();
  const isDesktopPreview = !isHttpOrigin(origin);

  const player = useCallback((): YouTubePlayerLike | null => playerRef.current, []);

  /** The selection reset's part: back to the standard host, no error, no retry made. */
  const resetViewer = useCallback(
    (nextVideoId: string) => updateSource({ type: 'reset', videoId: nextVideoId }),
    [],
  );

  const onReady = useCallback(
    (event: PlayerEvent<null>) => {
      setIsPlayerReady(true);
      updateSource({ type: 'ready' });
      setHasError(false);
      setIsLoading(false);
      const target = event.target;
      fixPlayerReferrerPolicy(target);
      requestAnimationFrame(() => alive.current && fixPlayerReferrerPolicy(target));
      setTimeout(() => alive.current && fixPlayerReferrerPolicy(target), 200);
    },
    [setHasError, setIsLoading],
  );

  const onError = useCallback(
    (event: PlayerEvent<unknown>) => {
      const code = youtubeErrorCode(event?.data);
      const retry =
        (code === 5 || code === null) &&
        isDesktopPreview &&
        !triedNoCookieHost &&
        playerHost === youtubeHosts.standard;
      updateSource({ type: 'error', code, retry });
      if (retry) {
        setIsLoading(true);
        return;
      }
      setHasError(true);
      setIsLoading(false);
    },
    [isDesktopPreview, triedNoCookieHost, playerHost, setHasError, setIsLoading],
  );

  const onStateChange = useCallback((event: PlayerEvent<number>) => {
    const playing = event.data === 1;
    setIsPlaying(playing);
    if (!playing) return;
    try {
      void Promise.resolve(event.target.getDuration())
        .then((duration) => {
          if (alive.current && typeof duration === 'number' && duration > 0)
            setVideoDuration(duration);
        })
        .catch(() => {});
    } catch {
      // The old duration stays.
    }
  }, []);

  // The referrer policy again while the player is shown.
  useEffect(() => {
    if (linkKind !== ResourceType.YOUTUBE || !isPlayerReady || !videoId) return;
    fixPlayerReferrerPolicy(player());
    const timer = setTimeout(() => fixPlayerReferrerPolicy(player()), 150);
    return () => clearTimeout(timer);
  }, [linkKind, isPlayerReady, videoId, playerHost, player]);

  // Seeking to a time a view chose; the time is reported back in any case.
  useEffect(() => {
    if (timestamp === null || timestamp === undefined) return;
    if (linkKind === ResourceType.YOUTUBE && isPlayerReady) {
      const current = player();
      if (current) {
        try {
          void Promise.resolve(current.seekTo(timestamp, true)).catch(() => {});
        } catch {
          // A player that cannot seek now misses this time.
        }
      }
    }
    onPlaybackTimeChange?.(timestamp);
  }, [timestamp, selectedLink, linkKind, isPlayerReady, onPlaybackTimeChange, player]);

  // The playback position, once a second while the video plays.
  useEffect(() => {
    if (linkKind !== ResourceType.YOUTUBE || !isPlayerReady || !isPlaying || !onPlaybackTimeChange)
      return;
    const timer = setInterval(() => {
      const current = player();
      if (!current) return;
      try {
        void Promise.resolve(current.getCurrentTime())
          .then((seconds) => {
            if (alive.current && typeof seconds === 'number') onPlaybackTimeChange(seconds);
          })
          .catch(() => {});
      } catch {
        // No time this tick.
      }
    }, playbackReportMs);
    return () => clearInterval(timer);
  }, [linkKind, isPlayerReady, isPlaying, onPlaybackTimeChange, player]);

  const cancelHover = () => {
    if (hoverTimerRef.current !== null) clearTimeout(hoverTimerRef.current);
    hoverTimerRef.current = null;
  };

  const onPointerEnter = () => {
    if (!isExpanded) return;
    cancelHover();
    hoverTimerRef.current = setTimeout(() => {
      hoverTimerRef.current = null;
      setIsHoverEnabled(true);
    }, hoverDelayMs);
  };

  const onPointerLeave = () => {
    cancelHover();
    setIsHoverEnabled(false);
  };

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      if (hoverTimerRef.current !== null) clearTimeout(hoverTimerRef.current);
    };
  }, []);

  const viewer = {
    videoId,
    isPlayerReady,
    isPlaying,
    videoDuration,
    playerHost,
    triedNoCookieHost,
    youtubeErrorCode: youtubeErrorCodeState,
    isHoverEnabled,
    isDesktopPreview,
    player,
    resetViewer,
    onReady,
    onError,
    onStateChange,
    onPointerEnter,
    onPointerLeave,
  };
  return [viewer, playerRef] as const;
}

export type YouTubeViewerState = ReturnType<typeof useYouTubeViewer>[0];
export type PlayerRef = ReturnType<typeof useYouTubeViewer>[1];
