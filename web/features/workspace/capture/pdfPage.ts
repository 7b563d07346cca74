import type * as PdfJsModule from 'pdfjs-dist';
import { newCanvas, OUTPUT_WIDTH } from './imageRoutines';

/** Lines of a document that make one PDF page, for places given by line. */
export const LINES_PER_PAGE = 50;

export interface PdfPlace {
  page?: number;
  line?: number;
}

/** The page to render for a place in the document: its page, else its line's page, else 1. */
export function pdfPageNumber(place: PdfPlace | null | undefined): number {
  if (place?.page !== undefined && place.page >= 1) return place.page;
  if (place?.line !== undefined && place.line > 0)
    return Math.max(1, Math.ceil(place.line / LINES_PER_PAGE));
  return 1;
}

const githubBlobPdf = /^https?:\/\/(?:www\.)?github\.com\/([^/]+)\/([^/]+)\/blob\/([^/]+)\/(.+)$/i;

/** The address PDF.js opens for a PDF link: GitHub file pages become raw files. */
export function pdfDocumentAddress(link: string): string {
  const trimmed = link.trim();
  const blob = githubBlobPdf.exec(trimmed);
  if (blob && trimmed.toLowerCase().endsWith('.pdf')) {
    const [, owner, repository, branch, file] = blob;
    return `https://raw.githubusercontent.com/${owner}/${repository}/${branch}/${file}`;
  }
  if (/^https?:\/\/raw\.githubusercontent\.com\//i.test(trimmed)) return trimmed;
  if (trimmed.toLowerCase().endsWith('.pdf')) return trimmed;
  return `${trimmed}.pdf`;
}

type PdfJs = typeof PdfJsModule;
let pdfJs: Promise<PdfJs> | null = null;

/** PDF.js, loaded on first use and pointed at the worker script the page's own origin serves. */
function loadPdfJs(): Promise<PdfJs> {
  pdfJs ??= Promise.all([
    import('pdfjs-dist'),
    import('pdfjs-dist/build/pdf.worker.min.mjs?url'),
  ]).then(([library, worker]) => {
    library.GlobalWorkerOptions.workerSrc = worker.default;
    return library;
  });
  return pdfJs;
}

/** Renders one page of a PDF link 3840 px wide onto an opaque canvas. */
export async function renderPdfPage(link: string, pageNumber: number): Promise<HTMLCanvasElement> {
  const library = await loadPdfJs();
  const task = library.getDocument({ url: pdfDocumentAddress(link), withCredentials: false });
  try {
    const document = await task.promise;
    const number = Math.min(Math.max(Math.trunc(pageNumber), 1), document.numPages);
    const page = await document.getPage(number);
    const scale = OUTPUT_WIDTH / page.getViewport({ scale: 1 }).width;
    const viewport = page.getViewport({ scale });
    const canvas = newCanvas(Math.floor(viewport.width), Math.floor(viewport.height));
    const context = canvas.getContext('2d', { alpha: false });
    if (!context) throw new Error('Could not get canvas context');
    await page.render({ canvas, canvasContext: context, viewport }).promise;
    return canvas;
  } finally {
    void task.destroy();
  }
}
