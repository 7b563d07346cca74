import type * as PdfJsModule from 'pdfjs-dist';
import type { PDFWorker } from 'pdfjs-dist';

export type PdfLibrary = typeof PdfJsModule;

let library: Promise<PdfLibrary> | null = null;
let worker: PDFWorker | null = null;

/**
 * The page's one PDF.js worker, its script from the page's own origin,
 * started as soon as the script's address is known (before the library has
 * arrived: a worker's start waits for a turn of the main thread, which the
 * page's render may hold up). PDF.js is handed the worker as its port, so
 * a document can be asked of it at once: the request waits in the worker's
 * queue while its script loads, rather than for a greeting passed through
 * the main thread. A worker whose script cannot load is started afresh on
 * the next use.
 */
let port: Worker | null = null;

function startPort(script: string): Worker {
  const started = new Worker(script, { type: 'module' });
  started.addEventListener('error', () => {
    if (port !== started) return;
    port = null;
    worker = null;
  });
  return started;
}

function startWorker(pdfJs: PdfLibrary): PDFWorker {
  port ??= startPort(workerScript);
  return pdfJs.PDFWorker.create({ port });
}

let workerScript = '';

/**
 * PDF.js, loaded on first use, with its worker script from the page's own
 * origin. The worker starts as soon as its script's address is known, so
 * it is ready, or nearly, by the time a document is asked for.
 */
export function loadPdfLibrary(): Promise<PdfLibrary> {
  library ??= Promise.all([
    import('pdfjs-dist'),
    import('pdfjs-dist/build/pdf.worker.min.mjs?url').then((script) => {
      workerScript = script.default;
      port ??= startPort(workerScript);
      return script;
    }),
  ]).then(
    ([pdfJs, script]) => {
      pdfJs.GlobalWorkerOptions.workerSrc = script.default;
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
