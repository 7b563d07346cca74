import type * as PdfJsModule from 'pdfjs-dist';
import type { PDFWorker } from 'pdfjs-dist';
// Only the script's address: the script itself loads in the worker.
import workerScript from 'pdfjs-dist/build/pdf.worker.min.mjs?url';

export type PdfLibrary = typeof PdfJsModule;

let library: Promise<PdfLibrary> | null = null;
let worker: PDFWorker | null = null;

/**
 * The page's one PDF.js worker, its script from the page's own origin,
 * started ahead of the library where a page will show a PDF (a worker's
 * start waits for a turn of the main thread, which the page's first render
 * would otherwise hold up), else with it. PDF.js is handed the worker as its port, so
 * a document can be asked of it at once: the request waits in the worker's
 * queue while its script loads, rather than for a greeting passed through
 * the main thread. A worker whose script cannot load is started afresh on
 * the next use.
 */
let port: Worker | null = null;

function startPort(): Worker {
  const started = new Worker(workerScript, { type: 'module' });
  started.addEventListener('error', () => {
    if (port !== started) return;
    port = null;
    worker = null;
  });
  return started;
}

function startWorker(pdfJs: PdfLibrary): PDFWorker {
  port ??= startPort();
  return pdfJs.PDFWorker.create({ port });
}

/** Starts PDF.js's worker ahead of the library, for a page that will show a PDF. */
export function startPdfWorker(): void {
  if (typeof Worker === 'function') port ??= startPort();
}

/**
 * PDF.js, loaded on first use, with its worker script from the page's own
 * origin. The worker starts with it at the latest, so it is ready, or
 * nearly, by the time a document is asked for.
 */
export function loadPdfLibrary(): Promise<PdfLibrary> {
  library ??= import('pdfjs-dist').then(
    (pdfJs) => {
      pdfJs.GlobalWorkerOptions.workerSrc = workerScript;
      worker ??= startWorker(pdfJs);
      return pdfJs;
    },
    (error: unknown) => {
      // Asked for again on the next use.
      library = null;
      throw error;
    },
  );
  return library;
}

/**
 * The page's one PDF.js worker: a document handed to it is asked for at
 * once (and waits in its queue while its script loads). Every document
 * shares it; it lives as long as the page.
 */
export async function startedPdfWorker(): Promise<PDFWorker> {
  const pdfJs = await loadPdfLibrary();
  const started = (worker ??= startWorker(pdfJs));
  try {
    await started.promise;
  } catch (error) {
    // A worker that could not start is started afresh on the next use.
    if (worker === started) worker = null;
    throw error;
  }
  return started;
}
