import { useCallback, useEffect, useRef, useState } from 'react';

import { ResourceType } from '../../../data/records';
import { isHttpOrigin } from './youtubeRules';
import type { PlayerChannel, YouTubePlayerLike } from './youtubePlayerChannel';
import {
  initialViewerState,
  isCurrentPlayer,
  sameShownState,
  viewerStep,
  type ViewerMessage,
} from './youtubeViewerState';

export { defaultVideoDuration } from './youtubeViewerState';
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

/** A message of the player, as its frame hands it over with the player that sent it. */
export type PlayerMessage = Exclude<ViewerMessage, { type: 'reset' }>;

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
  const origin = pageOrigin();
  const isDesktopPreview = !isHttpOrigin(origin);
  // What the player said, as each message and reset leaves it. The page
  // renders again only when what it shows changes, not on each report of
  // the playing time.
  const stateRef = useRef(initialViewerState);
  const [shown, setShown] = useState(initialViewerState);
  const { videoId, playerHost, triedNoCookieHost, isPlayerReady, isPlaying, videoDuration } = shown;
  const [isHoverEnabled, setIsHoverEnabled] = useState(false);
  const playerRef = useRef<PlayerChannel | null>(null);
  const hoverTimerRef = useRef<ReturnType<typeof setTimeout> | null>(null);
  const alive = useRef(true);

  const player = useCallback((): YouTubePlayerLike | null => playerRef.current, []);

  const take = useCallback(
    (message: ViewerMessage) => {
      const before = stateRef.current;
      const { state, loading } = viewerStep(before, message, isDesktopPreview);
      stateRef.current = state;
      if (!sameShownState(before, state)) setShown(state);
      if (loading !== undefined) setIsLoading(loading);
    },
    [isDesktopPreview, setIsLoading],
  );

  /** The selection reset's part: a new video or host gets a new player; the same one keeps what it said. */
  const resetViewer = useCallback(
    (nextVideoId: string) => take({ type: 'reset', videoId: nextVideoId }),
    [take],
  );

  const onPlayerMessage = useCallback(
    (message: PlayerMessage, sender: YouTubePlayerLike) => {
      const current = isCurrentPlayer(stateRef.current, message.from);
      take(message);
      if (!current || message.type !== 'ready') return;
      setHasError(false);
      fixPlayerReferrerPolicy(sender);
      requestAnimationFrame(() => alive.current && fixPlayerReferrerPolicy(sender));
      setTimeout(() => alive.current && fixPlayerReferrerPolicy(sender), 200);
    },
    [take, setHasError],
  );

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
    youtubeErrorCode: shown.youtubeErrorCode,
    /** The player's error shows the error view. */
    hasError: shown.hasError,
    isHoverEnabled,
    isDesktopPreview,
    player,
    resetViewer,
    onPlayerMessage,
    onPointerEnter,
    onPointerLeave,
  };
  return [viewer, playerRef] as const;
}

export type YouTubeViewerState = ReturnType<typeof useYouTubeViewer>[0];
export type PlayerRef = ReturnType<typeof useYouTubeViewer>[1];
