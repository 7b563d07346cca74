import type { PdfConstructor, RenderedDiagram } from './pdfExports';
import { buildMapPdf } from './pdfExports';
import { yieldToPage } from './yieldToPage';

/** What the map document is written from. */
export interface MapPdfJob {
  header: { title: string; link?: string | null };
  image: RenderedDiagram;
  siteDomain: string;
}

export type MapPdfAnswer = { ok: true; bytes: ArrayBuffer } | { ok: false; message: string };

export type WorkerFactory = () => Worker;

const startWorker: WorkerFactory = () =>
  new Worker(new URL('./mapPdfWorker.ts', import.meta.url), { type: 'module' });

/** The document written by a worker; rejects when none can run or it fails. */
function inWorker(job: MapPdfJob, start: WorkerFactory): Promise<Blob> {
  return new Promise<Blob>((resolve, reject) => {
    const worker = start();
    worker.onmessage = (event: MessageEvent<MapPdfAnswer>) => {
      worker.terminate();
      if (event.data.ok) resolve(new Blob([event.data.bytes], { type: 'application/pdf' }));
      else reject(new Error(event.data.message));
    };
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      reject(new Error(event.message || 'The document worker did not start'));
    };
    worker.postMessage(job);
  });
}

/**
 * The map document as a PDF blob, written in a worker so that the page stays
 * responsive; where no worker runs (or it fails) the page writes it itself,
 * after a turn that lets the loading toast show.
 */
export async function mapPdfBlob(
  job: MapPdfJob,
  loadPdf: () => Promise<PdfConstructor>,
  start: WorkerFactory | null = typeof Worker === 'function' ? startWorker : null,
): Promise<Blob> {
  if (start) {
    try {
      return await inWorker(job, start);
    } catch {
      // Written on the page below.
    }
  }
  const Pdf = await loadPdf();
  await yieldToPage();
  const doc = buildMapPdf(Pdf, job.header, job.image, job.siteDomain);
  return doc.output('blob');
}
