import { useEffect, useRef, useState, type ReactNode } from 'react';
import { loadPdfLibrary } from './pdfLibrary';

/** The most pages a preview draws; a longer document shows its first pages. */
export const maxPreviewPages = 200;

export interface PdfDocumentProps {
  /** The PDF's own address (http or https, never the app's origin). */
  address: string;
  /** The page to bring into view once it is drawn. */
  page: number | null;
  onLoaded: () => void;
  onFailed: () => void;
  /** What shows instead when the document cannot be read. */
  fallback: ReactNode;
}

/**
 * A PDF drawn by PDF.js onto canvases in the page. The document is read as
 * data in PDF.js's worker (its scripts never run), so no page of another
 * site reaches the app's page, and it shows alike in every engine, whether
 * or not the engine has a PDF viewer of its own (a sandboxed frame gets
 * none). When the file cannot be read (say its host does not allow other
 * sites to read it), the fallback shows instead.
 */
export function PdfDocument({ address, page, onLoaded, onFailed, fallback }: PdfDocumentProps) {
  const box = useRef<HTMLDivElement>(null);
  const [failed, setFailed] = useState(false);
  const callbacks = useRef({ onLoaded, onFailed });
  useEffect(() => {
    callbacks.current = { onLoaded, onFailed };
  });

  useEffect(() => {
    const element = box.current;
    if (!element) return;
    let cancelled = false;
    let destroy: (() => void) | null = null;
    void (async () => {
      try {
        const library = await loadPdfLibrary();
        if (cancelled) return;
        const task = library.getDocument({
          url: address,
          withCredentials: false,
          isEvalSupported: false,
          enableXfa: false,
        });
        destroy = () => void task.destroy();
        const document = await task.promise;
        const count = Math.min(document.numPages, maxPreviewPages);
        const width = Math.max(600, element.clientWidth || 0) * (window.devicePixelRatio || 1);
        for (let number = 1; number <= count && !cancelled; number += 1) {
          const pdfPage = await document.getPage(number);
          if (cancelled) return;
          const viewport = pdfPage.getViewport({
            scale: width / pdfPage.getViewport({ scale: 1 }).width,
          });
          const canvas = window.document.createElement('canvas');
          canvas.className = 'pdf-page';
          canvas.width = Math.floor(viewport.width);
          canvas.height = Math.floor(viewport.height);
          canvas.dataset.page = String(number);
          canvas.setAttribute('aria-label', `Page ${number}`);
          canvas.setAttribute('role', 'img');
          const context = canvas.getContext('2d', { alpha: false });
          if (!context) throw new Error('no canvas context');
          element.appendChild(canvas);
          await pdfPage.render({ canvas, canvasContext: context, viewport }).promise;
          if (cancelled) return;
          if (number === 1) callbacks.current.onLoaded();
          if (number === page) canvas.scrollIntoView({ block: 'start' });
        }
      } catch {
        if (cancelled) return;
        setFailed(true);
        callbacks.current.onFailed();
      }
    })();
    return () => {
      cancelled = true;
      destroy?.();
      element.replaceChildren();
    };
  }, [address, page]);

  if (failed) return <>{fallback}</>;
  return (
    <div
      ref={box}
      className="preview-iframe pdf-preview pdf-document"
      aria-label="PDF document"
      role="document"
    />
  );
}
