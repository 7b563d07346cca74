import { useState } from 'react';
import YouTube from 'react-youtube';
import type { HighlightMarker } from '../../../data/analysis/views';
import type { PlayerRef, YouTubeViewerState } from './useYouTubeViewer';
import {
  buildWatchUrl,
  getYouTubeErrorText,
  playerVarsFor,
  watchHref,
  youtubeHosts,
} from './youtubeRules';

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
        <YouTube
          key={`${viewer.videoId}|${viewer.playerHost}`}
          ref={playerRef}
          videoId={viewer.videoId}
          className={playerClass}
          iframeClassName="youtube-preview-frame"
          title="YouTube video player"
          opts={{
            width: '100%',
            height: '100%',
            host: viewer.playerHost,
            playerVars: playerVarsFor(origin),
          }}
          onReady={viewer.onReady}
          onError={viewer.onError}
          onStateChange={viewer.onStateChange}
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
