import { pdfStallLimitMs } from './loadLimit';
import { fileWorkerMain } from './pdfFileWorker';

/** What the file's worker (fileWorkerMain) answers. */
export type PdfFileMessage =
  /** The file's request goes out now. */
  | { kind: 'requested' }
  | { kind: 'progress'; loaded: number; total: number | null }
  | { kind: 'done'; bytes: ArrayBuffer }
  /** Its host serves it in ranges: PDF.js is to fetch it itself. */
  | { kind: 'ranged' }
  | { kind: 'failed'; status: number | null; message?: string };

/** A PDF's file on its way, fetched in a worker of its own. */
export interface PdfFile {
  /**
   * The whole file. Rejects with the answer's `status` when its server
   * answered with an error, with `pdfJsFetches` when the worker could not
   * start or the file's host serves it in ranges (PDF.js then fetches the
   * file itself).
   */
  bytes: Promise<Uint8Array>;
  /**
   * Settles once the worker has sent the file's request, or has ended
   * without one; for a worker that never starts, once the stall limit has
   * passed since the address was handed over.
   */
  asked: Promise<void>;
  /**
   * `performance.now()` at the file's latest sign: its request, or its
   * latest piece; before `asked` has settled, when the address was handed over.
   */
  lastSignAt: () => number;
  /** Whether the whole file has come. */
  arrived: () => boolean;
  /** Called as pieces arrive, once set. */
  onProgress: ((progress: { loaded: number; total?: number }) => void) | null;
  /** Stops the fetch; the bytes never come. */
  cancel: () => void;
}

/** A file worker started ahead, waiting for its address. */
let spare: Worker | null = null;

/**
 * The worker's script, made in the page (pdfFileWorker.ts stringified), so
 * that its start needs no request of its own: the page's server answers
 * its requests in turn, and the worker would wait behind the page's modules.
 */
let script: string | null = null;

function startWorker(): Worker | null {
  if (typeof Worker !== 'function' || typeof URL.createObjectURL !== 'function') return null;
  try {
    script ??= URL.createObjectURL(
      new Blob([`(${fileWorkerMain.toString()})();`], { type: 'text/javascript' }),
    );
    return new Worker(script);
  } catch {
    return null;
  }
}

/**
 * Starts a file worker ahead of the file's address, for a page that will
 * show a PDF: a worker's start waits for a turn of the main thread, which
 * the page's first render would otherwise hold up.
 */
export function startPdfFileWorker(): void {
  spare ??= startWorker();
}

/**
 * Starts fetching the file at `url` in a worker, without credentials, so
 * that it arrives whatever the main thread is doing. Null where the page
 * has no workers: PDF.js then fetches it itself.
 */
export function fetchPdfFile(url: string): PdfFile | null {
  const worker = spare ?? startWorker();
  spare = null;
  if (!worker) return null;
  let lastSignAt = performance.now();
  let arrived = false;
  let hasAsked: () => void = () => {};
  const asked = new Promise<void>((settle) => (hasAsked = settle));
  const silence = setTimeout(hasAsked, pdfStallLimitMs);
  const signed = () => {
    clearTimeout(silence);
    hasAsked();
  };
  let resolve: (bytes: Uint8Array) => void = () => {};
  let reject: (error: Error) => void = () => {};
  const bytes = new Promise<Uint8Array>((settle, fail) => {
    resolve = settle;
    reject = fail;
  });
  // A fetch let go of before anyone waits for it rejects unheard.
  bytes.catch(() => {});
  const file: PdfFile = {
    bytes,
    asked,
    lastSignAt: () => lastSignAt,
    arrived: () => arrived,
    onProgress: null,
    cancel: () => {
      worker.terminate();
      signed();
      reject(new Error('Loading aborted'));
    },
  };
  worker.onmessage = ({ data }: MessageEvent<PdfFileMessage>) => {
    lastSignAt = performance.now();
    signed();
    if (data.kind === 'requested') return;
    if (data.kind === 'progress') {
      file.onProgress?.({ loaded: data.loaded, total: data.total ?? undefined });
      return;
    }
    worker.terminate();
    if (data.kind === 'done') {
      arrived = true;
      resolve(new Uint8Array(data.bytes));
    } else if (data.kind === 'ranged')
      reject(Object.assign(new Error('read in ranges by PDF.js'), { pdfJsFetches: true }));
    else if (data.status !== null) {
      reject(
        Object.assign(new Error(`Unexpected server response (${data.status})`), {
          status: data.status,
        }),
      );
    } else reject(new Error(data.message ?? 'Failed to fetch'));
  };
  worker.onerror = () => {
    worker.terminate();
    signed();
    reject(Object.assign(new Error('the file worker did not start'), { pdfJsFetches: true }));
  };
  worker.postMessage({ url });
  return file;
}
