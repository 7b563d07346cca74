import toast from 'react-hot-toast';
import type { HighlightMarker } from '../../../data/analysis/views';
import type { SourceLocation } from '../../../data/links/linkKinds';
import { LoadFailure } from './LoadFailure';
import { AddressLine, SafeFrame } from './PreviewFrames';
import { googleFrameAddress } from './previewRules';
import { useRetriedLoad } from './useRetriedLoad';
import type { YouTubeViewerState } from './useYouTubeViewer';
import { YouTubeViewer, type YouTubeViewerProps } from './YouTubeViewer';
import { buildWatchUrl, buildWatchUrlAt, watchHref } from './youtubeRules';
import { openOutside } from '../../../shared/host/openFailures';

// The previews of the link kinds that show a single frame with the link
// under it, and the video's viewer with its markers.

interface FramedProps {
  link: string;
  onLoaded: () => void;
}

export function NotionPreview({
  link,
  embedUrl,
  onLoaded,
}: FramedProps & { embedUrl: string | null }) {
  return (
    <>
      <div className="notion-container">
        <SafeFrame
          src={embedUrl}
          title="Notion Page Preview"
          className="notion-preview"
          lazy
          onLoad={onLoaded}
        />
      </div>
      <AddressLine link={link} />
    </>
  );
}

/** A Google document or Drive file, rebuilt on a new page anchor. */
export function GoogleDocPreview({
  link,
  pdfLocation,
  onLoaded,
}: FramedProps & { pdfLocation: SourceLocation | null }) {
  const address = googleFrameAddress(link, pdfLocation);
  return (
    <>
      <div className="google-doc-container">
        <SafeFrame
          key={address}
          src={address}
          title="Google Document Preview"
          className="google-doc-preview"
          allow="autoplay"
          onLoad={onLoaded}
        />
      </div>
      <AddressLine link={link} />
    </>
  );
}

export function GithubPreview({
  link,
  embedUrl,
  onLoaded,
}: FramedProps & { embedUrl: string | null }) {
  return (
    <>
      <div className="pdf-container">
        <SafeFrame
          src={embedUrl}
          title="GitHub File Preview"
          className="preview-iframe github-preview"
          onLoad={onLoaded}
        />
      </div>
      <AddressLine link={link} />
    </>
  );
}

export function FennwickPreview({ link, onLoaded }: FramedProps) {
  return (
    <>
      <div className="webpage-preview-container">
        <SafeFrame
          src={link}
          title="Webpage Preview"
          className="webpage-preview-iframe"
          onLoad={onLoaded}
        />
      </div>
      <AddressLine link={link} />
    </>
  );
}

/** A click on a marker seeks the player, or opens the watch page at that time when it cannot. */
function seekToMarker(
  viewer: YouTubeViewerState,
  selectedLink: string,
  hasError: boolean,
  marker: HighlightMarker,
) {
  const player = viewer.player();
  if (player && typeof player.seekTo === 'function' && !hasError) {
    try {
      void Promise.resolve(player.seekTo(marker.timestamp, true)).catch(() => {});
      return;
    } catch {
      // Open the watch page instead.
    }
  }
  const address = watchHref(buildWatchUrlAt(viewer.videoId, selectedLink, marker.timestamp));
  // Said only once the watch page went out: a failure has its own dialog.
  if (address)
    void openOutside(address).then((opened) => {
      if (opened) toast('Opened video at selected timestamp on YouTube.');
    });
}

/**
 * The video's viewer. A player that has neither become ready nor reported
 * an error within the load limit gives way to a word of it, a new try (a
 * player built afresh) and the watch page to open outside.
 */
export function YouTubePreview({
  onGaveUp,
  onLoading,
  ...props
}: Omit<YouTubeViewerProps, 'onMarkerClick'> & {
  /** The pane has given up on the player: the loading text goes. */
  onGaveUp: () => void;
  /** The player is built afresh: the loading text comes back. */
  onLoading: () => void;
}) {
  const { viewer, selectedLink, hasError } = props;
  const { tries, gaveUp, retry } = useRetriedLoad(
    `${viewer.videoId} ${viewer.playerHost}`,
    () => viewer.isPlayerReady || hasError,
    onGaveUp,
    onLoading,
  );
  if (gaveUp)
    return (
      <LoadFailure
        text="This video could not be loaded."
        link={watchHref(buildWatchUrl(viewer.videoId, selectedLink)) ?? ''}
        onRetry={retry}
      />
    );
  return (
    <YouTubeViewer
      key={tries}
      {...props}
      onMarkerClick={(marker) => seekToMarker(viewer, selectedLink, hasError, marker)}
    />
  );
}
