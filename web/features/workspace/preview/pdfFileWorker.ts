// The script of a worker that fetches one PDF's file and hands its bytes
// over whole, so the file keeps arriving while the page's main thread is
// busy rendering (read there, its bytes would wait for each render task to
// end). It is told the address, answers each piece's arrival, then the
// bytes or why there are none (or that PDF.js is to read the file in
// ranges itself), and is terminated by whoever started it. It says when it
// sends the file's request, before anything else.
// The worker runs `fileWorkerMain`'s text alone: it refers to nothing
// outside itself.

import type { PdfFileMessage } from './pdfFile';

interface WorkerScope {
  onmessage: ((event: MessageEvent<{ url: string }>) => void) | null;
  postMessage(message: PdfFileMessage, transfer?: Transferable[]): void;
}

export function fileWorkerMain(): void {
  const scope = self as unknown as WorkerScope;

  async function fetchFile(url: string) {
    // The page counts the file's wait from here, not from when it handed
    // over the address: a worker can take seconds to start.
    scope.postMessage({ kind: 'requested' });
    const response = await fetch(url, { credentials: 'omit' });
    if (!response.ok) {
      scope.postMessage({ kind: 'failed', status: response.status });
      return;
    }
    const length = Number(response.headers.get('Content-Length'));
    const total = Number.isFinite(length) && length > 0 ? length : null;
    // A file its host lets PDF.js read in ranges (as PDF.js itself judges it)
    // is left to PDF.js, which shows its first page before the whole has come.
    const ranged =
      response.headers.get('Accept-Ranges') === 'bytes' &&
      !response.headers.get('Content-Encoding') &&
      total !== null &&
      total > 2 * 65536;
    if (ranged) {
      void response.body?.cancel();
      scope.postMessage({ kind: 'ranged' });
      return;
    }
    const pieces: Uint8Array[] = [];
    let loaded = 0;
    const reader = response.body?.getReader();
    if (reader) {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        pieces.push(value);
        loaded += value.byteLength;
        scope.postMessage({ kind: 'progress', loaded, total });
      }
    } else {
      const whole = new Uint8Array(await response.arrayBuffer());
      pieces.push(whole);
      loaded = whole.byteLength;
    }
    const bytes = new Uint8Array(loaded);
    let at = 0;
    for (const piece of pieces) {
      bytes.set(piece, at);
      at += piece.byteLength;
    }
    scope.postMessage({ kind: 'done', bytes: bytes.buffer }, [bytes.buffer]);
  }

  scope.onmessage = (event) => {
    fetchFile(event.data.url).catch((error: unknown) =>
      scope.postMessage({ kind: 'failed', status: null, message: String(error) }),
    );
  };
}
