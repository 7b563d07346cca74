import type { PDFDocumentLoadingTask } from 'pdfjs-dist';
import { getResourceTypeFromUrl } from '../../../data/links/linkKinds';
import { ResourceType } from '../../../data/records';
import { loadPdfLibrary, startedPdfWorker } from './pdfLibrary';
import { pdfDocumentAddress } from './previewRules';

/** A document asked for ahead of its preview, with the time it was asked for. */
export interface PdfRequest {
  task: PDFDocumentLoadingTask;
  /** `performance.now()` when the request was made. */
  requestedAt: number;
}

/** How long a document asked for ahead waits for its preview before it is let go. */
const unclaimedLimitMs = 30_000;

let prepared: { address: string; request: Promise<PdfRequest>; timer: number } | null = null;

/**
 * Asks PDF.js for the document at `address` (it reads it as data, in its
 * worker). The file is asked for once the worker has started, so the
 * request's time is taken then: the worker's start is PDF.js's own loading,
 * not the file's server.
 */
export async function requestPdf(address: string): Promise<PdfRequest> {
  const [library, worker] = await Promise.all([loadPdfLibrary(), startedPdfWorker()]);
  const task = library.getDocument({
    url: address,
    worker,
    withCredentials: false,
    isEvalSupported: false,
    enableXfa: false,
  });
  return { task, requestedAt: performance.now() };
}

function letGo() {
  if (!prepared) return;
  window.clearTimeout(prepared.timer);
  void prepared.request.then(({ task }) => task.destroy()).catch(() => {});
  prepared = null;
}

/**
 * Starts loading PDF.js and the document of a PDF link that the preview is
 * about to show, while the workspace's other modules and answers load. The
 * preview takes it over (`takePreparedPdf`); one left unclaimed is let go.
 */
export function preparePdf(link: string | null | undefined): void {
  if (!link || getResourceTypeFromUrl(link) !== ResourceType.PDF) return;
  const address = pdfDocumentAddress(link, false);
  if (!address || prepared?.address === address) return;
  letGo();
  const request = requestPdf(address);
  request.catch(() => {});
  prepared = { address, request, timer: window.setTimeout(letGo, unclaimedLimitMs) };
}

/** The request `preparePdf` made for `address`, now the caller's; null when there is none. */
export function takePreparedPdf(address: string): Promise<PdfRequest> | null {
  if (prepared?.address !== address) return null;
  window.clearTimeout(prepared.timer);
  const { request } = prepared;
  prepared = null;
  return request;
}
