import type { PDFDocumentLoadingTask, PDFDocumentProxy } from 'pdfjs-dist';
import type { DocumentInitParameters } from 'pdfjs-dist/types/src/display/api';
import { getResourceTypeFromUrl } from '../../../data/links/linkKinds';
import { ResourceType } from '../../../data/records';
import { fetchPdfFile, type PdfFile } from './pdfFile';
import { loadPdfLibrary, startedPdfWorker } from './pdfLibrary';
import { pdfDocumentAddress } from './previewRules';

/** A document on its way: PDF.js's loading task, or one over a file fetched ahead. */
export interface PdfTask {
  promise: Promise<PDFDocumentProxy>;
  /** Called as the file's bytes arrive, once set. */
  onProgress: ((progress: { loaded: number; total?: number }) => void) | null;
  destroy: () => Promise<void>;
}

/** A document asked for ahead of its preview, with the time its wait counts from. */
export interface PdfRequest {
  task: PdfTask;
  /** `performance.now()` of the file's request, or of its latest byte while it still comes. */
  requestedAt: number;
}

/** How long a document asked for ahead waits for its preview before it is let go. */
const unclaimedLimitMs = 30_000;

let prepared: { address: string; request: Promise<PdfRequest>; timer: number } | null = null;

/** PDF.js's loading task as the preview takes it. */
function pdfJsTask(loading: PDFDocumentLoadingTask): PdfTask {
  const task: PdfTask = {
    onProgress: null,
    promise: loading.promise,
    destroy: () => loading.destroy(),
  };
  loading.onProgress = (progress: { loaded: number; total?: number }) =>
    task.onProgress?.(progress);
  return task;
}

/**
 * The document over `file`, handed to PDF.js whole once it has come
 * (fetched by PDF.js itself when the worker could not start, or when the
 * file's host serves it in ranges).
 */
function fetchedDocument(
  file: PdfFile,
  address: string,
  open: (source: DocumentInitParameters) => PDFDocumentLoadingTask,
): PdfTask {
  let opened: PDFDocumentLoadingTask | null = null;
  let destroyed = false;
  const task: PdfTask = {
    onProgress: null,
    promise: file.bytes
      .then(
        (data) => open({ data }),
        (error: unknown) => {
          if ((error as { pdfJsFetches?: unknown }).pdfJsFetches) return open({ url: address });
          throw error;
        },
      )
      .then((loading) => {
        opened = loading;
        if (destroyed) {
          void loading.destroy();
          throw new Error('Loading aborted');
        }
        loading.onProgress = (progress: { loaded: number; total?: number }) =>
          task.onProgress?.(progress);
        return loading.promise;
      }),
    destroy: async () => {
      destroyed = true;
      file.cancel();
      await opened?.destroy();
    },
  };
  // A document let go of before anyone waits for it fails unheard.
  task.promise.catch(() => {});
  file.onProgress = (progress) => task.onProgress?.(progress);
  return task;
}

/**
 * Asks for the document at `address`: its file at once, in a worker of
 * its own, while PDF.js and its worker load; PDF.js reads it as data, in
 * its worker. The request is answered once PDF.js's worker stands, with the
 * time its wait counts from: the file's request or its latest byte while
 * it still comes, else now, so that PDF.js's own loading never counts
 * against the file's server. Where the page has no workers, PDF.js fetches
 * the file itself once its worker stands.
 */
export async function requestPdf(address: string): Promise<PdfRequest> {
  const file = fetchPdfFile(address);
  try {
    // The wait counts from the file's own request, which a worker slow to
    // start sends well after it was handed the address.
    const [library, worker] = await Promise.all([
      loadPdfLibrary(),
      startedPdfWorker(),
      file?.asked,
    ]);
    const open = (source: DocumentInitParameters) =>
      library.getDocument({
        ...source,
        worker,
        withCredentials: false,
        isEvalSupported: false,
        enableXfa: false,
      });
    if (!file) return { task: pdfJsTask(open({ url: address })), requestedAt: performance.now() };
    return {
      task: fetchedDocument(file, address, open),
      requestedAt: file.arrived() ? performance.now() : file.lastSignAt(),
    };
  } catch (error) {
    file?.cancel();
    throw error;
  }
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
