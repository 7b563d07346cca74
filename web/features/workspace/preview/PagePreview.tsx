import CameraAlt from '@mui/icons-material/CameraAlt';
import ErrorOutline from '@mui/icons-material/ErrorOutline';
import FlashOn from '@mui/icons-material/FlashOn';
import IconButton from '@mui/material/IconButton';
import { useRef } from 'react';
import type { usePreviewCapture } from '../capture/usePreviewCapture';
import { isPageFrameRefused, type DelayedCheck } from './frameChecks';
import { MarkdownViewer } from './MarkdownViewer';
import { SafeFrame } from './PreviewFrames';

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
  onRefused: (refused: boolean) => void;
}

/**
 * A web page or a ChatGPT share: the page in a frame; a frame of our own
 * origin is read a while after its load, and one that shows a refused
 * connection gives way to the refused-frame panel, and that to the page's
 * extracted text once it has arrived.
 */
export function PagePreview({
  embedUrl,
  hasError,
  markdown,
  capture,
  check,
  onLoaded,
  onRefused,
}: PagePreviewProps) {
  const frameRef = useRef<HTMLIFrameElement | null>(null);
  if (markdown !== null) return <MarkdownViewer content={markdown} />;
  if (!embedUrl) return null;
  if (hasError) return <RefusedFramePanel capture={capture} />;
  const onLoad = () => {
    onLoaded();
    check.schedule(() => onRefused(isPageFrameRefused(frameRef.current, embedUrl)));
  };
  return (
    <div className="webpage-preview-container">
      <SafeFrame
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
