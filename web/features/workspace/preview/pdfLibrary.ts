import type * as PdfJsModule from 'pdfjs-dist';
import type { PDFWorker } from 'pdfjs-dist';

export type PdfLibrary = typeof PdfJsModule;

let library: Promise<PdfLibrary> | null = null;
let worker: PDFWorker | null = null;

/**
 * PDF.js, loaded on first use, with its worker script from the page's own
 * origin. The worker starts as soon as the library has arrived, so it is
 * ready, or nearly, by the time a document is asked for.
 */
export function loadPdfLibrary(): Promise<PdfLibrary> {
  library ??= Promise.all([
    import('pdfjs-dist'),
    import('pdfjs-dist/build/pdf.worker.min.mjs?url'),
  ]).then(
    ([pdfJs, workerScript]) => {
      pdfJs.GlobalWorkerOptions.workerSrc = workerScript.default;
      worker ??= new pdfJs.PDFWorker();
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
 * The page's one PDF.js worker, once it has started: from then on a
 * document handed to it is asked for at once. Every document shares it; it
 * lives as long as the page.
 */
export async function startedPdfWorker(): Promise<PDFWorker> {
  const pdfJs = await loadPdfLibrary();
  const started = (worker ??= new pdfJs.PDFWorker());
  try {
    await started.promise;
  } catch (error) {
    // A worker that could not start is started afresh on the next use.
    if (worker === started) worker = null;
    throw error;
  }
  return started;
}
