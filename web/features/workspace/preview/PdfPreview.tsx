import { useEffect, useRef, useState } from 'react';
import {
  isFallbackViewerPdfLink,
  linkHosts,
  type SourceLocation,
} from '../../../data/links/linkKinds';
import { openExternalUrl } from '../../../shared/host/openExternalUrl';
import { isPdfFrameRefused, type DelayedCheck } from './frameChecks';
import { isHttpUrl } from './linkSafety';
import { PdfDocument, type PdfFailure } from './PdfDocument';
import { AddressLine, SafeFrame } from './PreviewFrames';
import { pdfDocumentAddress, pdfFrameAddress, pdfPageOf } from './previewRules';

/** How long a PDF may take to show its first page (or its frame to load) before the pane gives up on it. */
export const pdfLoadLimitMs = 15_000;

/** Why the pane gave up on a PDF. */
type GaveUp = 'none' | PdfFailure | 'timed-out';

export interface PdfPreviewProps {
  link: string;
  pdfLocation: SourceLocation | null;
  /** A viewer-fallback host's PDF goes through the document viewer. */
  pdfViewerFallback: boolean;
  /** The viewer-fallback test of the frame, which the reset cancels. */
  check: DelayedCheck;
  /** The PDF has shown, or the pane has given up on it: the loading text goes. */
  onLoaded: () => void;
  onViewerFallback: () => void;
}

/** What is said when a PDF cannot be shown, with the link to open it outside. */
function PdfError({ link, reason }: { link: string; reason: Exclude<GaveUp, 'none'> }) {
  return (
    <div className="pdf-error" role="alert">
      <p className="pdf-error-text">
        {reason === 'server-error'
          ? 'This PDF could not be loaded: its server answered with an error.'
          : 'This PDF could not be loaded.'}
      </p>
      {isHttpUrl(link) && (
        <button type="button" className="pdf-error-open" onClick={() => void openExternalUrl(link)}>
          Open in new tab
        </button>
      )}
    </div>
  );
}

/**
 * Gives up on a document that has not shown within the time limit; the limit
 * starts again for each new address.
 */
function useLoadLimit(attempt: string, onGaveUp: () => void) {
  const [state, setState] = useState<{ attempt: string; shown: boolean; gaveUp: GaveUp }>({
    attempt,
    shown: false,
    gaveUp: 'none',
  });
  const current =
    state.attempt === attempt ? state : { attempt, shown: false, gaveUp: 'none' as GaveUp };
  if (current !== state) setState(current);
  const settled = current.shown || current.gaveUp !== 'none';
  const giveUp = useRef(onGaveUp);
  useEffect(() => {
    giveUp.current = onGaveUp;
  });
  useEffect(() => {
    if (settled) return;
    const timer = setTimeout(() => {
      setState((now) => (now.attempt === attempt ? { ...now, gaveUp: 'timed-out' } : now));
      giveUp.current();
    }, pdfLoadLimitMs);
    return () => clearTimeout(timer);
  }, [attempt, settled]);
  return {
    gaveUp: current.gaveUp,
    shown: () => setState((now) => (now.attempt === attempt ? { ...now, shown: true } : now)),
    fail: (reason: PdfFailure) =>
      setState((now) => (now.attempt === attempt ? { ...now, gaveUp: reason } : now)),
  };
}

/**
 * A PDF: drawn in the page by PDF.js when its file can be read, else framed.
 * A viewer-fallback host's PDF that cannot be read, or whose frame comes up
 * empty or refused, moves to the document viewer once. A PDF whose server
 * answers with an error, or that has not shown within the time limit, gives
 * way to a word of what happened and the link to open it outside.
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
  const address = pdfFrameAddress(link, pdfViewerFallback, pdfLocation);
  const direct = pdfDocumentAddress(link, pdfViewerFallback);
  const limit = useLoadLimit(`${direct ?? ''} ${address}`, onLoaded);

  const onShown = () => {
    limit.shown();
    onLoaded();
  };
  const onFrameLoad = () => {
    onShown();
    if (!mayFallBack || pdfViewerFallback) return;
    check.schedule(() => {
      if (isPdfFrameRefused(frameRef.current)) onViewerFallback();
    });
  };
  const onDocumentFailed = (failure: PdfFailure) => {
    if (isFallbackViewerPdfLink(link) && !pdfViewerFallback) onViewerFallback();
    else if (failure === 'server-error') {
      // The server has said the file is not there: a frame would show no more.
      limit.fail(failure);
      onLoaded();
    }
  };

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
  return (
    <>
      <div className="pdf-container">
        {limit.gaveUp !== 'none' ? (
          <PdfError link={link} reason={limit.gaveUp} />
        ) : direct ? (
          <PdfDocument
            key={direct}
            address={direct}
            page={pdfPageOf(pdfLocation)}
            onLoaded={onShown}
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
