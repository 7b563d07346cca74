// @vitest-environment node
import { jsPDF } from 'jspdf';
import { describe, expect, it, vi } from 'vitest';
import { mapPdfBlob, type MapPdfAnswer, type MapPdfJob } from './mapPdf';
import { drawInStrips, stripArea } from './mermaidPng';

/** A one-pixel grey PNG. */
const png =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGNoAAAAggCBd81ytgAAAABJRU5ErkJggg==';
const job: MapPdfJob = {
  header: { title: 'Deep Work', link: 'https://example.com/deep' },
  image: { dataUrl: png, width: 1, height: 1 },
  siteDomain: 'example.test',
};

/** A worker that answers the job as the given function says, or fails to start. */
function fakeWorker(answer: ((job: MapPdfJob) => MapPdfAnswer) | 'fails') {
  const posted: MapPdfJob[] = [];
  const start = () => {
    const worker = {
      onmessage: null as ((event: { data: MapPdfAnswer }) => void) | null,
      onerror: null as ((event: { message: string; preventDefault: () => void }) => void) | null,
      terminate: vi.fn(),
      postMessage(data: MapPdfJob) {
        posted.push(data);
        queueMicrotask(() => {
          if (answer === 'fails')
            worker.onerror?.({ message: 'no', preventDefault: () => undefined });
          else worker.onmessage?.({ data: answer(data) });
        });
      },
    };
    return worker as unknown as Worker;
  };
  return { start, posted };
}

describe('the map document', () => {
  it('is written by a worker, the page loading no PDF library of its own', async () => {
    const worker = fakeWorker(() => ({
      ok: true,
      bytes: new TextEncoder().encode('%PDF-1.3').buffer,
    }));
    const loadPdf = vi.fn(async () => jsPDF);
    const blob = await mapPdfBlob(job, loadPdf, worker.start);
    expect(worker.posted).toEqual([job]);
    expect(loadPdf).not.toHaveBeenCalled();
    expect(blob.type).toBe('application/pdf');
    expect(await blob.text()).toBe('%PDF-1.3');
  });

  it.each([
    ['a worker that cannot start', fakeWorker('fails').start],
    ['a worker that fails', fakeWorker(() => ({ ok: false, message: 'no document' })).start],
    ['no workers at all', null],
  ])('is written on the page with %s', async (_, start) => {
    const loadPdf = vi.fn(async () => jsPDF);
    const blob = await mapPdfBlob(job, loadPdf, start);
    expect(loadPdf).toHaveBeenCalledOnce();
    expect((await blob.text()).startsWith('%PDF-')).toBe(true);
  });
});

describe('rasterising the diagram', () => {
  it('draws it in strips of bounded size, with a turn of the page after each', async () => {
    const calls: string[] = [];
    const context = {
      save: () => calls.push('save'),
      restore: () => calls.push('restore'),
      beginPath: () => undefined,
      rect: (x: number, y: number, w: number, h: number) => calls.push(`rect ${x} ${y} ${w} ${h}`),
      clip: () => undefined,
    } as unknown as CanvasRenderingContext2D;
    const width = 4000;
    const height = 3000;
    await drawInStrips(
      context,
      width,
      height,
      () => calls.push('draw'),
      async () => {
        calls.push('turn');
      },
    );
    const strips = calls
      .filter((call) => call.startsWith('rect'))
      .map((call) => call.split(' ').map(Number));
    expect(strips.length).toBeGreaterThan(1);
    // The strips cover the canvas from top to bottom, none larger than the bound.
    expect(strips.reduce((sum, [, , , , h]) => sum + h!, 0)).toBe(height);
    for (const [, , , w, h] of strips) expect(w! * h!).toBeLessThanOrEqual(stripArea);
    expect(calls.filter((call) => call === 'turn')).toHaveLength(strips.length);
    expect(calls.slice(0, 5)).toEqual([
      'save',
      `rect 0 0 ${width} ${strips[0]![4]}`,
      'draw',
      'restore',
      'turn',
    ]);
  });
});
