import type * as PdfJsModule from 'pdfjs-dist';

export type PdfLibrary = typeof PdfJsModule;

let library: Promise<PdfLibrary> | null = null;

/** PDF.js, loaded on first use, with its worker script from the page's own origin. */
export function loadPdfLibrary(): Promise<PdfLibrary> {
  library ??= Promise.all([
    import('pdfjs-dist'),
    import('pdfjs-dist/build/pdf.worker.min.mjs?url'),
  ]).then(
    ([pdfJs, worker]) => {
      pdfJs.GlobalWorkerOptions.workerSrc = worker.default;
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
