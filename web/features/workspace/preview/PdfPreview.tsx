import { useRef } from 'react';
import {
  isFallbackViewerPdfLink,
  linkHosts,
  type SourceLocation,
} from '../../../data/links/linkKinds';
import { isPdfFrameRefused, type DelayedCheck } from './frameChecks';
import { PdfDocument } from './PdfDocument';
import { AddressLine, SafeFrame } from './PreviewFrames';
import { pdfDocumentAddress, pdfFrameAddress, pdfPageOf } from './previewRules';

export interface PdfPreviewProps {
  link: string;
  pdfLocation: SourceLocation | null;
  /** A viewer-fallback host's PDF goes through the document viewer. */
  pdfViewerFallback: boolean;
  /** The viewer-fallback test of the frame, which the reset cancels. */
  check: DelayedCheck;
  onLoaded: () => void;
  onViewerFallback: () => void;
}

/**
 * A PDF: drawn in the page by PDF.js when its file can be read, else framed.
 * A viewer-fallback host's PDF that cannot be read, or whose frame comes up
 * empty or refused, moves to the document viewer once.
 */
export function PdfPreview({
  link,
  pdfLocation,
  pdfViewerFallback,
  check,
  onLoaded,
  onViewerFallback,
}: PdfPreviewProps) {
  const frameRef = useRef<HTMLIFrameElement | null>(null);
  const mayFallBack = !link.includes(linkHosts.github) && isFallbackViewerPdfLink(link);

  const onFrameLoad = () => {
    onLoaded();
    if (!mayFallBack || pdfViewerFallback) return;
    check.schedule(() => {
      if (isPdfFrameRefused(frameRef.current)) onViewerFallback();
    });
  };
  const onDocumentFailed = () => {
    if (isFallbackViewerPdfLink(link) && !pdfViewerFallback) onViewerFallback();
  };

  const address = pdfFrameAddress(link, pdfViewerFallback, pdfLocation);
  const frame = (
    <SafeFrame
      key={address}
      frameRef={frameRef}
      src={address}
      title="Content Preview"
      className="preview-iframe pdf-preview"
      onLoad={onFrameLoad}
    />
  );
  const direct = pdfDocumentAddress(link, pdfViewerFallback);
  return (
    <>
      <div className="pdf-container">
        {direct ? (
          <PdfDocument
            key={direct}
            address={direct}
            page={pdfPageOf(pdfLocation)}
            onLoaded={onLoaded}
            onFailed={onDocumentFailed}
            fallback={frame}
          />
        ) : (
          frame
        )}
      </div>
      <AddressLine link={link} />
    </>
  );
}
