import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import type { PDFDocumentProxy, PDFPageProxy } from 'pdfjs-dist';
import { requestPdf, takePreparedPdf } from './pdfPrefetch';
import './pdfPreview.css';

/** How many pages' sizes are asked of PDF.js at a time while the slots are sized. */
export const pageSizeBatch = 20;

/** How far beyond the box a page is drawn before it scrolls into view, and kept after it left. */
export const nearViewMargin = '100% 0px';

/**
 * Why a document cannot be shown: its server answered with an error (the
 * file is missing or refused), or it could not be read at all (the host does
 * not let other sites read it, or it is no PDF).
 */
export type PdfFailure = 'server-error' | 'unreadable';

export interface PdfDocumentProps {
  /** The PDF's own address (http or https, never the app's origin). */
  address: string;
  /** The page to bring into view once the pages are laid out. */
  page: number | null;
  /** The first page has been drawn. */
  onLoaded: () => void;
  onFailed: (failure: PdfFailure) => void;
  /** The file's bytes are arriving, or the document got a step further. */
  onProgress?: () => void;
  /** The document was asked for, at `performance.now()` time `at` (maybe before the mount). */
  onRequested?: (at: number) => void;
  /** What shows instead when the document cannot be read. */
  fallback: ReactNode;
}

function failureOf(error: unknown): PdfFailure {
  const status = (error as { status?: unknown } | null)?.status;
  return typeof status === 'number' && status >= 400 ? 'server-error' : 'unreadable';
}

interface RenderTask {
  promise: Promise<unknown>;
  cancel?: () => void;
}

/**
 * Draws the pages of one document into their slots, each only while it is
 * near the view, and lets go of a page's canvas once it is far from it: a
 * long document holds a few canvases, whatever its length.
 */
class PageDrawer {
  private readonly drawing = new Map<number, () => void>();
  private stopped = false;
  private drawnOnce = false;
  private firstEnded = false;

  constructor(
    private readonly document: PDFDocumentProxy,
    /** The canvas width in device pixels. */
    private readonly pixelWidth: number,
    private readonly onFirstDrawn: () => void,
    private readonly onFailed: (error: unknown) => void,
    /** The first page asked for has been drawn, or will not be: PDF.js may get on with the rest. */
    private readonly onFirstEnded: () => void,
  ) {}

  async draw(slot: HTMLElement, number: number) {
    if (this.stopped || this.drawing.has(number)) return;
    let cancelled = false;
    let task: RenderTask | null = null;
    this.drawing.set(number, () => {
      cancelled = true;
      task?.cancel?.();
    });
    try {
      const pdfPage: PDFPageProxy = await this.document.getPage(number);
      if (cancelled || this.stopped) return;
      const unscaled = pdfPage.getViewport({ scale: 1 });
      const viewport = pdfPage.getViewport({ scale: this.pixelWidth / unscaled.width });
      slot.style.aspectRatio = `${unscaled.width} / ${unscaled.height}`;
      const canvas = window.document.createElement('canvas');
      canvas.className = 'pdf-page';
      canvas.width = Math.floor(viewport.width);
      canvas.height = Math.floor(viewport.height);
      const context = canvas.getContext('2d', { alpha: false });
      if (!context) throw new Error('no canvas context');
      slot.replaceChildren(canvas);
      task = pdfPage.render({ canvas, canvasContext: context, viewport }) as RenderTask;
      await task.promise;
      if (cancelled || this.stopped) return;
      if (!this.drawnOnce) {
        this.drawnOnce = true;
        // For the benches: when a document's first page stood drawn.
        performance.mark('pdf-first-page');
        this.onFirstDrawn();
      }
    } catch (error) {
      if (cancelled || this.stopped) return;
      this.drawing.delete(number);
      // A document none of whose pages can be drawn is not shown at all.
      if (!this.drawnOnce) this.onFailed(error);
    } finally {
      if (!this.firstEnded) {
        this.firstEnded = true;
        this.onFirstEnded();
      }
    }
  }

  /** Stops drawing a page and frees its canvas; the slot keeps its size. */
  release(slot: HTMLElement, number: number) {
    this.drawing.get(number)?.();
    this.drawing.delete(number);
    for (const canvas of slot.querySelectorAll('canvas')) {
      canvas.width = 0;
      canvas.height = 0;
    }
    slot.replaceChildren();
  }

  stop() {
    this.stopped = true;
    for (const cancel of this.drawing.values()) cancel();
    this.drawing.clear();
  }
}

/** One slot per page, every one sized as the first page until its own size is known. */
async function layOutPages(element: HTMLElement, document: PDFDocumentProxy) {
  const first = (await document.getPage(1)).getViewport({ scale: 1 });
  const slots: HTMLElement[] = [];
  for (let number = 1; number <= document.numPages; number += 1) {
    const slot = window.document.createElement('div');
    slot.className = 'pdf-page-slot';
    slot.dataset.page = String(number);
    slot.setAttribute('role', 'img');
    slot.setAttribute('aria-label', `Page ${number}`);
    slot.style.aspectRatio = `${first.width} / ${first.height}`;
    slots.push(slot);
  }
  element.replaceChildren(...slots);
  return slots;
}

/**
 * Gives each slot its own page's size, in page order and a batch at a
 * time, so that the slots above a page stand at their final height before
 * that page is scrolled to. Only sizes are read; nothing is drawn.
 */
class PageSizes {
  /** Pages 1 to `known` have their own size (the first one from the layout). */
  private known = 1;
  private running = false;
  private stopped = false;
  private waiting: { page: number; resolve: () => void }[] = [];

  constructor(
    private readonly document: PDFDocumentProxy,
    private readonly slots: HTMLElement[],
  ) {}

  async run() {
    if (this.running) return;
    this.running = true;
    const count = this.slots.length;
    while (!this.stopped && this.known < count) {
      const from = this.known + 1;
      const to = Math.min(count, this.known + pageSizeBatch);
      const batch = this.slots.slice(from - 1, to);
      const sizes = await Promise.all(
        batch.map((_, index) =>
          this.document.getPage(from + index).then(
            (pdfPage) => pdfPage.getViewport({ scale: 1 }),
            // A page that cannot be read keeps the first page's size.
            () => null,
          ),
        ),
      );
      if (this.stopped) return;
      batch.forEach((slot, index) => {
        const size = sizes[index];
        if (size) slot.style.aspectRatio = `${size.width} / ${size.height}`;
      });
      this.known = to;
      this.settle();
    }
    this.settle();
  }

  /** Resolves once every page before `page` has its own size. */
  before(page: number): Promise<void> {
    if (this.known >= page - 1 || this.stopped) return Promise.resolve();
    return new Promise((resolve) => this.waiting.push({ page, resolve }));
  }

  stop() {
    this.stopped = true;
    this.settle();
  }

  private settle() {
    const done = this.stopped || this.known >= this.slots.length;
    const ready = this.waiting.filter((wait) => done || this.known >= wait.page - 1);
    this.waiting = this.waiting.filter((wait) => !ready.includes(wait));
    for (const wait of ready) wait.resolve();
  }
}

/** The laid-out document: its slots and the sizing of them. */
interface Layout {
  slots: HTMLElement[];
  sizes: PageSizes;
}

/**
 * A PDF drawn by PDF.js onto canvases in the page. The document is read as
 * data in PDF.js's worker (its scripts never run), so no page of another
 * site reaches the app's page, and it shows alike in every engine, whether
 * or not the engine has a PDF viewer of its own (a sandboxed frame gets
 * none). Every page has its slot, sized as the page; pages are drawn as they
 * come near the view. When the file cannot be read (say its host does not
 * allow other sites to read it), the fallback shows instead.
 */
export function PdfDocument({
  address,
  page,
  onLoaded,
  onFailed,
  onProgress,
  onRequested,
  fallback,
}: PdfDocumentProps) {
  const box = useRef<HTMLDivElement>(null);
  const [failed, setFailed] = useState(false);
  const [layout, setLayout] = useState<Layout | null>(null);
  const callbacks = useRef({ onLoaded, onFailed, onProgress, onRequested });
  const askedPage = useRef(page);
  // Before the document's own effect, which reads them as it starts.
  useLayoutEffect(() => {
    callbacks.current = { onLoaded, onFailed, onProgress, onRequested };
    askedPage.current = page;
  });

  // Started as the box is committed, before the page is painted.
  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    let cancelled = false;
    let destroy: (() => void) | null = null;
    let drawer: PageDrawer | null = null;
    let sizes: PageSizes | null = null;
    let observer: IntersectionObserver | null = null;
    const progress = () => {
      if (!cancelled) callbacks.current.onProgress?.();
    };
    const fail = (error: unknown) => {
      if (cancelled) return;
      setFailed(true);
      callbacks.current.onFailed(failureOf(error));
    };
    void (async () => {
      try {
        // Taken over when the workspace asked for it ahead, else asked for now.
        const { task, requestedAt } = await (takePreparedPdf(address) ?? requestPdf(address));
        destroy = () => void task.destroy();
        if (cancelled) {
          destroy();
          return;
        }
        callbacks.current.onRequested?.(requestedAt);
        task.onProgress = progress;
        const document = await task.promise;
        if (cancelled) return;
        progress();
        const slots = await layOutPages(element, document);
        if (cancelled) return;
        progress();
        const pageSizes = new PageSizes(document, slots);
        sizes = pageSizes;
        setLayout({ slots, sizes: pageSizes });
        const width = Math.max(600, element.clientWidth || 0) * (window.devicePixelRatio || 1);
        // The other pages' sizes are asked for once the first page drawn is
        // done, so that PDF.js's worker answers for that page first; at once
        // when a page further on is asked for, as scrolling to it needs them.
        const pages = new PageDrawer(
          document,
          width,
          () => callbacks.current.onLoaded(),
          fail,
          () => {
            void pageSizes.run();
          },
        );
        drawer = pages;
        const asked = askedPage.current;
        if (asked !== null && asked > 1) void pageSizes.run();
        // Nothing has scrolled yet, so the top page is in view: it is drawn
        // at once rather than when the observer first reports, a frame later.
        else void pages.draw(slots[0]!, 1);
        if (typeof IntersectionObserver === 'undefined') {
          // No way to tell what is in view: every page is drawn, one after another.
          for (const [index, slot] of slots.entries()) await pages.draw(slot, index + 1);
          return;
        }
        observer = new IntersectionObserver(
          (entries) => {
            for (const entry of entries) {
              const slot = entry.target as HTMLElement;
              const number = Number(slot.dataset.page);
              if (entry.isIntersecting) void pages.draw(slot, number);
              else pages.release(slot, number);
            }
          },
          { root: element, rootMargin: nearViewMargin },
        );
        for (const slot of slots) observer.observe(slot);
      } catch (error) {
        fail(error);
      }
    })();
    return () => {
      cancelled = true;
      observer?.disconnect();
      drawer?.stop();
      sizes?.stop();
      destroy?.();
      element.replaceChildren();
      setLayout(null);
    };
  }, [address]);

  // The asked page is brought into view once the pages before it stand at their own size.
  useEffect(() => {
    if (layout === null || page === null) return;
    const number = Math.min(page, layout.slots.length);
    const slot = layout.slots[number - 1];
    if (!slot) return;
    let cancelled = false;
    void layout.sizes.before(number).then(() => {
      if (!cancelled) slot.scrollIntoView({ block: 'start' });
    });
    return () => {
      cancelled = true;
    };
  }, [layout, page]);

  if (failed) return <>{fallback}</>;
  return (
    <div
      ref={box}
      className="preview-iframe pdf-preview pdf-document"
      aria-label="PDF document"
      role="document"
      // The pages scroll inside the box, so the keyboard can reach and scroll it.
      tabIndex={0}
    />
  );
}
