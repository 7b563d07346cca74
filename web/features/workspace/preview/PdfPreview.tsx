import { useCallback, useEffect, useRef, useState } from 'react';
import {
  isFallbackViewerPdfLink,
  linkHosts,
  type SourceLocation,
} from '../../../data/links/linkKinds';
import { isPdfFrameRefused, type DelayedCheck } from './frameChecks';
import { LoadFailure } from './LoadFailure';
import { pdfStallLimitMs } from './loadLimit';
import { PdfDocument, type PdfFailure } from './PdfDocument';
import './pdfPreview.css';
import { AddressLine, SafeFrame } from './PreviewFrames';
import { pdfDocumentAddress, pdfFrameAddress, pdfPageOf } from './previewRules';
import { useTries } from './useRetriedLoad';

export { pdfStallLimitMs };

/** Why the pane gave up on a PDF. */
type GaveUp = 'none' | PdfFailure | 'stalled';

export interface PdfPreviewProps {
  link: string;
  pdfLocation: SourceLocation | null;
  /** A viewer-fallback host's PDF goes through the document viewer. */
  pdfViewerFallback: boolean;
  /** The viewer-fallback test of the frame, which the reset cancels. */
  check: DelayedCheck;
  /** The PDF has shown, or the pane has given up on it: the loading text goes. */
  onLoaded: () => void;
  /** The PDF is being loaded afresh: the loading text comes back. */
  onLoading: () => void;
  onViewerFallback: () => void;
}

/**
 * Gives up on a document that has neither shown nor made progress for the
 * stall limit, counted from its request: a frame asks at once, a document
 * drawn in the page once PDF.js has loaded (`requested`), so the library's
 * own loading does not count against the file's server. Each sign of
 * progress starts the wait again, and so does each new attempt.
 */
function useStallWatch(attempt: string, requestsAtMount: boolean, onGaveUp: () => void) {
  type Watch = {
    attempt: string;
    shown: boolean;
    gaveUp: GaveUp;
    /** When the wait began: 'mount' for the first effect, null while nothing was asked. */
    since: number | 'mount' | null;
  };
  const fresh = (): Watch => ({
    attempt,
    shown: false,
    gaveUp: 'none',
    since: requestsAtMount ? 'mount' : null,
  });
  const [state, setState] = useState<Watch>(fresh);
  const current = state.attempt === attempt ? state : fresh();
  if (current !== state) setState(current);
  const settled = current.shown || current.gaveUp !== 'none';
  const giveUp = useRef(onGaveUp);
  useEffect(() => {
    giveUp.current = onGaveUp;
  });
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const wait = useCallback(
    (ms: number) => {
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = setTimeout(
        () => {
          timer.current = null;
          setState((now) => (now.attempt === attempt ? { ...now, gaveUp: 'stalled' } : now));
          giveUp.current();
        },
        Math.max(0, ms),
      );
    },
    [attempt],
  );
  const since = current.since;
  useEffect(() => {
    if (settled || since === null) return;
    wait(since === 'mount' ? pdfStallLimitMs : pdfStallLimitMs - (performance.now() - since));
    return () => {
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = null;
    };
  }, [wait, settled, since]);
  const update = (change: Partial<Watch>) =>
    setState((now) => (now.attempt === attempt ? { ...now, ...change } : now));
  return {
    gaveUp: current.gaveUp,
    /** Something arrived: the wait starts again (nothing while no wait is running). */
    progress: () => {
      if (timer.current !== null) wait(pdfStallLimitMs);
    },
    /** The file was asked for at `performance.now()` time `at`: the wait counts from then. */
    requested: (at: number) => update({ since: at }),
    shown: () => update({ shown: true }),
    fail: (reason: PdfFailure) => update({ gaveUp: reason }),
  };
}

/**
 * A PDF: drawn in the page by PDF.js when its file can be read, else framed.
 * A viewer-fallback host's PDF that cannot be read, or whose frame comes up
 * empty or refused, moves to the document viewer once. A PDF whose server
 * answers with an error, or that has stalled (no answer, or no new bytes,
 * for the stall limit), gives way to a word of what happened, a new try and
 * the link to open it outside.
 */
export function PdfPreview({
  link,
  pdfLocation,
  pdfViewerFallback,
  check,
  onLoaded,
  onLoading,
  onViewerFallback,
}: PdfPreviewProps) {
  const frameRef = useRef<HTMLIFrameElement | null>(null);
  const mayFallBack = !link.includes(linkHosts.github) && isFallbackViewerPdfLink(link);
  const address = pdfFrameAddress(link, pdfViewerFallback, pdfLocation);
  const direct = pdfDocumentAddress(link, pdfViewerFallback);
  // Each try loads afresh. A document drawn in the page keeps its attempt when
  // only the asked page changes; a frame is rebuilt on every new address. A PDF
  // is given up by its own stall watch, not the load limit of pages and videos:
  // a slow file that keeps arriving is waited for.
  const { tries, retry } = useTries(onLoading);
  const attempt = `${tries} ${direct ?? address}`;
  const limit = useStallWatch(attempt, direct === null, onLoaded);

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
    // Unreadable: the frame shown instead gets a full wait of its own.
    else if (failure === 'unreadable') limit.requested(performance.now());
    else {
      // The server has said the file is not there: a frame would show no more.
      limit.fail(failure);
      onLoaded();
    }
  };

  const frame = (
    <SafeFrame
      key={`${tries} ${address}`}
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
          <LoadFailure
            kind="pdf-error"
            text={
              limit.gaveUp === 'server-error'
                ? 'This PDF could not be loaded: its server answered with an error.'
                : 'This PDF could not be loaded.'
            }
            link={link}
            onRetry={retry}
          />
        ) : direct ? (
          <PdfDocument
            key={`${tries} ${direct}`}
            address={direct}
            page={pdfPageOf(pdfLocation)}
            onLoaded={onShown}
            onFailed={onDocumentFailed}
            onProgress={limit.progress}
            onRequested={limit.requested}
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
