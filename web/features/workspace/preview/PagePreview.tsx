import CameraAlt from '@mui/icons-material/CameraAlt';
import ErrorOutline from '@mui/icons-material/ErrorOutline';
import FlashOn from '@mui/icons-material/FlashOn';
import IconButton from '@mui/material/IconButton';
import { useRef, useState } from 'react';
import type { usePreviewCapture } from '../capture/usePreviewCapture';
import { isPageFrameRefused, type DelayedCheck } from './frameChecks';
import { LoadFailure } from './LoadFailure';
import { MarkdownViewer } from './MarkdownViewer';
import { SafeFrame } from './PreviewFrames';
import { useRetriedLoad } from './useRetriedLoad';

type Capture = ReturnType<typeof usePreviewCapture>;

export interface PagePreviewProps {
  embedUrl: string | null;
  hasError: boolean;
  /** The extracted text of a refused page, once it has arrived. */
  markdown: string | null;
  capture: Capture;
  /** The refused-frame test, which the reset cancels. */
  check: DelayedCheck;
  onLoaded: () => void;
  /** The page is loaded afresh: the loading text comes back. */
  onLoading: () => void;
  onRefused: (refused: boolean) => void;
}

/**
 * A web page or a ChatGPT share: the page in a frame; a frame of our own
 * origin is read a while after its load, and one that shows a refused
 * connection gives way to the refused-frame panel, and that to the page's
 * extracted text once it has arrived. A frame that has not loaded within
 * the load limit gives way to a word of it, a new try and the link to open
 * the page outside.
 */
export function PagePreview({
  embedUrl,
  hasError,
  markdown,
  capture,
  check,
  onLoaded,
  onLoading,
  onRefused,
}: PagePreviewProps) {
  const frameRef = useRef<HTMLIFrameElement | null>(null);
  // Each try frames the page afresh; only the frame of the current try settles it.
  const [loadedTry, setLoadedTry] = useState<number | null>(null);
  const { tries, gaveUp, retry } = useRetriedLoad(
    embedUrl ?? '',
    (current) => loadedTry === current || hasError || markdown !== null || !embedUrl,
    onLoaded,
    onLoading,
  );
  if (markdown !== null) return <MarkdownViewer content={markdown} />;
  if (!embedUrl) return null;
  if (hasError) return <RefusedFramePanel capture={capture} />;
  // Given up, the page's container stays, so the capture still finds what it photographs.
  if (gaveUp)
    return (
      <div className="webpage-preview-container">
        <LoadFailure text="This page could not be loaded." link={embedUrl} onRetry={retry} />
      </div>
    );
  const onLoad = () => {
    setLoadedTry(tries);
    onLoaded();
    check.schedule(() => onRefused(isPageFrameRefused(frameRef.current, embedUrl)));
  };
  return (
    <div className="webpage-preview-container">
      <SafeFrame
        key={tries}
        frameRef={frameRef}
        src={embedUrl}
        title="Webpage Preview"
        className="webpage-preview-iframe"
        allow="accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture"
        onLoad={onLoad}
      />
    </div>
  );
}

function RefusedFramePanel({ capture }: { capture: Capture }) {
  return (
    <div className="iframe-error-container">
      <div className="iframe-error-content">
        <ErrorOutline className="iframe-error-icon" aria-hidden="true" />
        <h3>Connection Refused</h3>
        <p>
          This webpage cannot be embedded due to security restrictions. You can view the content as
          markdown or open it in a new tab.
        </p>
        <div className="iframe-error-actions">
          <IconButton
            title="Capture Screenshot"
            aria-label="Capture Screenshot"
            disabled={capture.isCapturing}
            onClick={() => void capture.captureSnapshot()}
          >
            <CameraAlt />
          </IconButton>
          <IconButton
            title="Quick Mark (Timestamp Only)"
            aria-label="Quick Mark (Timestamp Only)"
            onClick={() => void capture.markTimestamp()}
          >
            <FlashOn />
          </IconButton>
        </div>
      </div>
    </div>
  );
}
