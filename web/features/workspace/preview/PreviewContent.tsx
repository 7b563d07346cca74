import { useCallback, type Dispatch } from 'react';
import type { HighlightMarker } from '../../../data/analysis/views';
import type { SourceLocation } from '../../../data/links/linkKinds';
import { ResourceType } from '../../../data/records';
import type { usePreviewCapture } from '../capture/usePreviewCapture';
import type { DelayedCheck } from './frameChecks';
import {
  FennwickPreview,
  GithubPreview,
  GoogleDocPreview,
  NotionPreview,
  YouTubePreview,
} from './kindPreviews';
import { PagePreview } from './PagePreview';
import { PdfPreview } from './PdfPreview';
import { LinkedInPostEmbed, XPostEmbed } from './PreviewFrames';
import { isShowableLink } from './previewRules';
import type { PreviewAction, PreviewState } from './previewState';
import type { PlayerRef, YouTubeViewerState } from './useYouTubeViewer';

export interface PreviewContentProps {
  selectedLink: string;
  preview: PreviewState;
  update: Dispatch<PreviewAction>;
  pdfLocation: SourceLocation | null;
  capture: ReturnType<typeof usePreviewCapture>;
  viewer: YouTubeViewerState;
  playerRef: PlayerRef;
  isExpanded: boolean;
  markers: HighlightMarker[];
  pageCheck: DelayedCheck;
  pdfCheck: DelayedCheck;
}

/** The selected link's content, in the way its kind is shown. */
export function PreviewContent({
  selectedLink: link,
  preview,
  update,
  pdfLocation,
  capture,
  viewer,
  playerRef,
  isExpanded,
  markers,
  pageCheck,
  pdfCheck,
}: PreviewContentProps) {
  const { linkKind, embedUrl, hasError } = preview;
  const loaded = useCallback(() => update({ type: 'loading', loading: false }), [update]);
  const loadedClearingError = () => update({ type: 'loaded' });
  if (linkKind === null || !isShowableLink(link)) return null;
  switch (linkKind) {
    case ResourceType.TWITTER:
      return <XPostEmbed link={link} onLoaded={loaded} />;
    case ResourceType.LINKEDIN:
      return <LinkedInPostEmbed link={link} onLoaded={loaded} />;
    case ResourceType.WEBPAGE:
    case ResourceType.CHATGPT:
      return (
        <PagePreview
          embedUrl={embedUrl}
          hasError={hasError}
          markdown={preview.showMarkdown ? preview.markdownContent : null}
          capture={capture}
          check={pageCheck}
          onLoaded={loaded}
          onLoading={() => update({ type: 'loading', loading: true })}
          onRefused={(error) => update({ type: 'error', error })}
        />
      );
    case ResourceType.YOUTUBE:
      return (
        <YouTubePreview
          viewer={viewer}
          playerRef={playerRef}
          selectedLink={link}
          isExpanded={isExpanded}
          hasError={hasError || viewer.hasError}
          isCapturing={capture.isCapturing}
          markers={markers}
          onGaveUp={loaded}
          onLoading={() => update({ type: 'loading', loading: true })}
        />
      );
    case ResourceType.NOTION:
      return <NotionPreview link={link} embedUrl={embedUrl} onLoaded={loadedClearingError} />;
    case ResourceType.GOOGLE_DOC:
    case ResourceType.GOOGLE_DRIVE:
      return (
        <GoogleDocPreview link={link} pdfLocation={pdfLocation} onLoaded={loadedClearingError} />
      );
    case ResourceType.PDF:
      return (
        <PdfPreview
          link={link}
          pdfLocation={pdfLocation}
          pdfViewerFallback={preview.pdfViewerFallback}
          check={pdfCheck}
          onLoaded={loaded}
          onLoading={() => update({ type: 'loading', loading: true })}
          onViewerFallback={() => update({ type: 'pdfFallback' })}
        />
      );
    case ResourceType.GITHUB:
      return <GithubPreview link={link} embedUrl={embedUrl} onLoaded={loaded} />;
    case ResourceType.FENN_WICK:
      return <FennwickPreview link={link} onLoaded={loadedClearingError} />;
    default:
      return null;
  }
}
