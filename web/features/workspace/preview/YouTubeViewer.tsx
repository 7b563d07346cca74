import { useEffect, useRef, useState, type MutableRefObject } from 'react';
import type { HighlightMarker } from '../../../data/analysis/views';
import type { PlayerMessage, PlayerRef, YouTubeViewerState } from './useYouTubeViewer';
import {
  buildWatchUrl,
  getYouTubeErrorText,
  playerVarsFor,
  watchHref,
  youtubeHosts,
} from './youtubeRules';
import { PlayerChannel, playerFrameAddress, type YouTubePlayerLike } from './youtubePlayerChannel';

export interface YouTubeViewerProps {
  viewer: YouTubeViewerState;
  playerRef: PlayerRef;
  selectedLink: string;
  isExpanded: boolean;
  hasError: boolean;
  isCapturing: boolean;
  markers: HighlightMarker[];
  onMarkerClick: (marker: HighlightMarker) => void;
}

function Thumbnail({ videoId }: { videoId: string }) {
  const [fallback, setFallback] = useState(false);
  return (
    <img
      className="youtube-thumbnail-error"
      src={`${youtubeHosts.thumbnails}/${encodeURIComponent(videoId)}/${fallback ? 'default' : 'hqdefault'}.jpg`}
      alt="YouTube video thumbnail"
      onError={() => setFallback(true)}
    />
  );
}

/** The sandbox of the player frame: YouTube's own origin, scripts, no top navigation. */
export const playerFrameSandbox = 'allow-scripts allow-same-origin allow-presentation allow-popups';

interface PlayerFrameProps {
  videoId: string;
  host: string;
  playerVars: Record<string, string | number>;
  className: string;
  playerRef: MutableRefObject<PlayerChannel | null>;
  onMessage: (message: PlayerMessage, sender: YouTubePlayerLike) => void;
}

/**
 * YouTube's embedded player in its own sandboxed frame, driven by messages
 * (no outside script runs in the page). Rebuilt for each video and host.
 */
function PlayerFrame({
  videoId,
  host,
  playerVars,
  className,
  playerRef,
  onMessage,
}: PlayerFrameProps) {
  const frameRef = useRef<HTMLIFrameElement>(null);
  const latest = useRef(onMessage);
  useEffect(() => {
    latest.current = onMessage;
  });
  useEffect(() => {
    const frame = frameRef.current;
    if (!frame) return;
    // Every message says which player sent it: a replaced one's late words are not taken for the new one's.
    const from = { videoId, playerHost: host };
    const tell = (message: PlayerMessage): void => latest.current(message, channel);
    const channel: PlayerChannel = new PlayerChannel(frame, host, {
      onReady: () => tell({ type: 'ready', from }),
      onError: (event) => tell({ type: 'error', from, data: event.data }),
      onStateChange: (event) => tell({ type: 'stateChange', from, state: event.data }),
      onDelivery: ({ data }) =>
        tell({ type: 'delivery', from, currentTime: data.currentTime, duration: data.duration }),
    });
    playerRef.current = channel;
    channel.attach();
    return () => {
      channel.dispose();
      if (playerRef.current === channel) playerRef.current = null;
    };
  }, [videoId, host, playerRef]);
  return (
    <div className={className}>
      <iframe
        ref={frameRef}
        className="youtube-preview-frame"
        title="YouTube video player"
        src={playerFrameAddress(host, videoId, playerVars)}
        width="100%"
        height="100%"
        sandbox={playerFrameSandbox}
        allow="autoplay; encrypted-media; picture-in-picture; fullscreen"
        referrerPolicy="strict-origin-when-cross-origin"
        onLoad={() => playerRef.current?.frameLoaded()}
      />
    </div>
  );
}

/** The empty strip every content container begins with; the capture hides it. */
export function YouTubeControlBar() {
  return <div className="youtube-controls" />;
}

/** The video through YouTube's embedded player, its markers and its error view. */
export function YouTubeViewer({
  viewer,
  playerRef,
  selectedLink,
  isExpanded,
  hasError,
  isCapturing,
  markers,
  onMarkerClick,
}: YouTubeViewerProps) {
  const origin = typeof window !== 'undefined' ? window.location.origin : '';
  const watch = watchHref(buildWatchUrl(viewer.videoId, selectedLink));
  const containerClass = [
    'youtube-embed-container',
    isExpanded ? 'panel-wide' : '',
    viewer.isHoverEnabled ? 'youtube-hover-enabled' : '',
  ]
    .filter(Boolean)
    .join(' ');
  const playerClass = ['preview-iframe', 'youtube-preview', isExpanded ? 'expanded' : '']
    .filter(Boolean)
    .join(' ');

  return (
    <div
      className={containerClass}
      onMouseEnter={viewer.onPointerEnter}
      onMouseLeave={viewer.onPointerLeave}
    >
      <YouTubeControlBar />
      <div className="youtube-wrapper">
        <PlayerFrame
          key={`${viewer.videoId}|${viewer.playerHost}`}
          playerRef={playerRef}
          videoId={viewer.videoId}
          host={viewer.playerHost}
          className={playerClass}
          playerVars={playerVarsFor(origin)}
          onMessage={viewer.onPlayerMessage}
        />
        {isExpanded && markers.length > 0 && !isCapturing && (
          <div className="highlight-markers-container">
            {markers.map((marker, index) => (
              <button
                type="button"
                key={marker.id}
                className="highlight-marker"
                style={{
                  left: `${(marker.timestamp / viewer.videoDuration) * 100}%`,
                  backgroundColor: marker.color,
                }}
                title={marker.branchName}
                aria-label={`${index + 1}: ${marker.branchName}`}
                onClick={() => onMarkerClick(marker)}
              >
                <span className="marker-index">{index + 1}</span>
              </button>
            ))}
          </div>
        )}
        {hasError && (
          <>
            {viewer.videoId && (
              <a
                className="youtube-thumbnail-link"
                href={watch}
                target="_blank"
                rel="noopener noreferrer"
                aria-label="Watch on YouTube (thumbnail)"
              >
                <Thumbnail videoId={viewer.videoId} />
              </a>
            )}
            <div className="iframe-error-overlay">
              <div className="error-content">
                <h3>Video Unavailable</h3>
                <p>{getYouTubeErrorText(viewer.youtubeErrorCode, viewer.isDesktopPreview)}</p>
                {viewer.youtubeErrorCode !== null && (
                  <p className="youtube-error-code">
                    YouTube error code: {viewer.youtubeErrorCode}
                  </p>
                )}
                <a
                  className="open-link-button"
                  href={watch}
                  target="_blank"
                  rel="noopener noreferrer"
                >
                  <span className="open-link-button-icon" aria-hidden="true">
                    ▶
                  </span>
                  Watch on YouTube
                </a>
              </div>
            </div>
          </>
        )}
      </div>
    </div>
  );
}
