import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../../app/store';
import type { Space } from '../../../data/records';
import { setCurrentSpace } from '../../../data/spaces/spacesSlice';
import { installFakeApi } from '../../../test/fakeApi';
import { installFakeIntersectionObserver } from '../../../test/fakeIntersectionObserver';
import { renderWithProviders } from '../../../test/renderWithProviders';
import { PdfDocument } from './PdfDocument';
import type { PdfFileMessage } from './pdfFile';
import { pdfStallLimitMs } from './PdfPreview';
import { ResourcePreview } from './ResourcePreview';

installFakeApi();

const pdf = vi.hoisted(() => ({ getDocument: vi.fn() }));
/** How PDF.js itself loads and its worker starts: at once unless a test holds them. */
const library = vi.hoisted(() => ({
  load: () => Promise.resolve(pdf as unknown),
  worker: () => Promise.resolve({} as unknown),
}));
vi.mock('./pdfLibrary', () => ({
  loadPdfLibrary: () => library.load(),
  startedPdfWorker: () => library.worker(),
}));
const opened = vi.hoisted(() => vi.fn(() => Promise.resolve()));
vi.mock('../../../shared/host/openExternalUrl', () => ({ openExternalUrl: opened }));

const link = 'https://papers.example.test/a.pdf';

interface DocumentTask {
  promise: Promise<unknown>;
  destroy: () => Promise<void>;
  /** Set by the preview: PDF.js calls it as the file's bytes arrive. */
  onProgress?: (progress: { loaded: number; total?: number }) => void;
}

function documentTask(promise: Promise<unknown>): DocumentTask {
  return { promise, destroy: () => Promise.resolve() };
}

/** The size of a page; every page is 600 × 800 unless a test says otherwise. */
type PageSize = (number: number) => { width: number; height: number };
const portrait: PageSize = () => ({ width: 600, height: 800 });

function readableDocument(pages: number, size: PageSize = portrait) {
  const render = vi.fn(() => ({ promise: Promise.resolve(), cancel: vi.fn() }));
  const getPage = vi.fn((number: number) =>
    Promise.resolve({
      getViewport: ({ scale }: { scale: number }) => ({
        width: size(number).width * scale,
        height: size(number).height * scale,
      }),
      render,
    }),
  );
  return { document: { numPages: pages, getPage }, page: { render }, getPage };
}

function readable(pages: number, size: PageSize = portrait) {
  const readableOne = readableDocument(pages, size);
  pdf.getDocument.mockReturnValue(documentTask(Promise.resolve(readableOne.document)) as never);
  return readableOne;
}

/** A document task whose answer the test gives, and through which it reports bytes arriving. */
function controlledTask() {
  let answer: (document: unknown) => void = () => {};
  const task = documentTask(new Promise((resolve) => (answer = resolve)));
  pdf.getDocument.mockImplementationOnce(() => task as never);
  let loaded = 0;
  return {
    answer,
    bytes: (count: number) => {
      loaded += count;
      task.onProgress?.({ loaded, total: 10_000_000 });
    },
  };
}

function renderPdfPane() {
  const space = {
    id: 's1',
    title: 'Reading',
    resources: [{ id: 'r1', title: 'Paper', link, resourceType: 'pdf' }],
  } as Space;
  const store = createAppStore();
  store.dispatch(setCurrentSpace(space));
  return renderWithProviders(
    <ResourcePreview
      selectedLink={link}
      userSpace={space}
      isPreviewPanelExpanded={false}
      onPreviewExpandChange={() => {}}
    />,
    { store, path: '/open-space/s1/r1' },
  );
}

const flush = () => act(() => vi.advanceTimersByTimeAsync(0));

describe('a PDF that cannot be fetched', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    opened.mockClear();
    pdf.getDocument.mockReset();
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    ['its file never answers', () => new Promise(() => {})],
    // PDF.js cannot read it, and the frame shown instead never loads either.
    [
      'neither PDF.js nor its frame can load it',
      () => Promise.reject(new Error('Failed to fetch')),
    ],
  ])(
    'when %s, the stall limit ends "Loading preview..." with the error and the link to open it outside',
    async (_, answer) => {
      pdf.getDocument.mockImplementation(() => documentTask(answer()) as never);
      renderPdfPane();
      await flush();
      await act(() => vi.advanceTimersByTimeAsync(pdfStallLimitMs - 1));
      expect(screen.getByText('Loading preview...')).toBeInTheDocument();
      expect(screen.queryByRole('alert')).toBeNull();
      await act(() => vi.advanceTimersByTimeAsync(1));
      expect(screen.queryByText('Loading preview...')).toBeNull();
      expect(screen.getByRole('alert')).toHaveTextContent('This PDF could not be loaded.');
      expect(document.querySelector('.pdf-container iframe, .pdf-document')).toBeNull();
      fireEvent.click(screen.getByRole('button', { name: 'Open in new tab' }));
      expect(opened).toHaveBeenCalledWith(link);
    },
  );

  it('counts the stall limit from the request, not from the loading of PDF.js', async () => {
    pdf.getDocument.mockImplementation(() => documentTask(new Promise(() => {})) as never);
    let libraryLoaded: () => void = () => {};
    library.load = () => new Promise((resolve) => (libraryLoaded = () => resolve(pdf)));
    try {
      renderPdfPane();
      await flush();
      // PDF.js takes 9 s to load on a busy machine: the file is asked for only then.
      await act(() => vi.advanceTimersByTimeAsync(9_000));
      expect(pdf.getDocument).not.toHaveBeenCalled();
      await act(async () => libraryLoaded());
      expect(pdf.getDocument).toHaveBeenCalledTimes(1);
      await act(() => vi.advanceTimersByTimeAsync(pdfStallLimitMs - 1));
      expect(screen.queryByRole('alert')).toBeNull();
      expect(screen.getByText('Loading preview...')).toBeInTheDocument();
      await act(() => vi.advanceTimersByTimeAsync(1));
      expect(screen.getByRole('alert')).toHaveTextContent('This PDF could not be loaded.');
    } finally {
      library.load = () => Promise.resolve(pdf);
    }
  });

  it("counts the stall limit from the file's own request, not from the start of PDF.js's worker", async () => {
    pdf.getDocument.mockImplementation(() => documentTask(new Promise(() => {})) as never);
    let workerStarted: () => void = () => {};
    library.worker = () => new Promise((resolve) => (workerStarted = () => resolve({})));
    try {
      renderPdfPane();
      await flush();
      // The worker's script is held back for 8 s: the file is asked for only then.
      await act(() => vi.advanceTimersByTimeAsync(8_000));
      expect(pdf.getDocument).not.toHaveBeenCalled();
      await act(async () => workerStarted());
      expect(pdf.getDocument).toHaveBeenCalledTimes(1);
      await act(() => vi.advanceTimersByTimeAsync(pdfStallLimitMs - 1));
      expect(screen.queryByRole('alert')).toBeNull();
      expect(screen.getByText('Loading preview...')).toBeInTheDocument();
      await act(() => vi.advanceTimersByTimeAsync(1));
      expect(screen.getByRole('alert')).toHaveTextContent('This PDF could not be loaded.');
    } finally {
      library.worker = () => Promise.resolve({});
    }
  });

  it('a server that answers with an error shows the error at once, without a frame', async () => {
    pdf.getDocument.mockImplementation(
      () =>
        documentTask(
          Promise.reject(
            Object.assign(new Error('Unexpected server response (404)'), { status: 404 }),
          ),
        ) as never,
    );
    renderPdfPane();
    await flush();
    expect(screen.queryByText('Loading preview...')).toBeNull();
    expect(screen.getByRole('alert')).toHaveTextContent(
      'This PDF could not be loaded: its server answered with an error.',
    );
    expect(screen.getByRole('button', { name: 'Open in new tab' })).toBeInTheDocument();
    expect(document.querySelector('iframe')).toBeNull();
  });

  it('a frame that loads within the limit stays, and the limit passes without a word', async () => {
    pdf.getDocument.mockImplementation(
      () => documentTask(Promise.reject(new Error('Failed to fetch'))) as never,
    );
    renderPdfPane();
    await flush();
    fireEvent.load(screen.getByTitle('Content Preview'));
    await act(() => vi.advanceTimersByTimeAsync(pdfStallLimitMs * 2));
    expect(screen.getByTitle('Content Preview')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('a PDF that arrives slowly', () => {
  let view: ReturnType<typeof installFakeIntersectionObserver>;
  let getContext: { mockRestore: () => void };
  beforeEach(() => {
    view = installFakeIntersectionObserver();
    vi.useFakeTimers();
    pdf.getDocument.mockReset();
    getContext = vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({} as never);
  });
  afterEach(() => {
    getContext.mockRestore();
    vi.useRealTimers();
  });

  const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
  const stillLoading = () => {
    expect(screen.getByText('Loading preview...')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
  };
  const shows = async () => {
    await act(async () => view.bringIntoView());
    expect(document.querySelector('.pdf-page-slot canvas')).not.toBeNull();
    expect(screen.queryByText('Loading preview...')).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
  };

  it('is waited for as long as its bytes keep coming, and shows when it is in', async () => {
    const file = controlledTask();
    renderPdfPane();
    await flush();
    // Four times the limit in all, never as long as the limit without a byte.
    for (let step = 0; step < 8; step += 1) {
      await wait(pdfStallLimitMs / 2);
      file.bytes(64 * 1024);
    }
    stillLoading();
    file.answer(readableDocument(3).document);
    await flush();
    await shows();
    await wait(pdfStallLimitMs * 2);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('is given up a stall limit after its last byte', async () => {
    const file = controlledTask();
    renderPdfPane();
    await flush();
    await wait(pdfStallLimitMs - 1000);
    file.bytes(1000);
    await wait(pdfStallLimitMs - 1);
    stillLoading();
    await wait(1);
    expect(screen.getByRole('alert')).toHaveTextContent('This PDF could not be loaded.');
    expect(screen.queryByText('Loading preview...')).toBeNull();
  });

  it.each([
    ['stalled', 'This PDF could not be loaded.', () => new Promise(() => {})],
    [
      'refused by its server',
      'This PDF could not be loaded: its server answered with an error.',
      () =>
        Promise.reject(
          Object.assign(new Error('Unexpected server response (503)'), { status: 503 }),
        ),
    ],
  ])(
    'once %s, "Try again" loads it afresh, and it shows when it comes',
    async (_, said, firstAnswer) => {
      pdf.getDocument.mockImplementationOnce(() => documentTask(firstAnswer()) as never);
      renderPdfPane();
      await flush();
      await wait(pdfStallLimitMs);
      expect(screen.getByRole('alert')).toHaveTextContent(said);
      expect(screen.getByRole('button', { name: 'Open in new tab' })).toBeInTheDocument();

      const second = controlledTask();
      fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
      await flush();
      expect(pdf.getDocument).toHaveBeenCalledTimes(2);
      stillLoading();
      second.answer(readableDocument(2).document);
      await flush();
      await shows();
    },
  );
});

/** The worker that fetches a PDF's file, as the page starts it; each test answers for the file. */
class FakeFileWorker {
  static started: FakeFileWorker[] = [];
  onmessage: ((event: { data: PdfFileMessage }) => void) | null = null;
  onerror: (() => void) | null = null;
  asked: string | null = null;
  terminated = false;
  constructor() {
    FakeFileWorker.started.push(this);
  }
  postMessage(message: { url: string }) {
    this.asked = message.url;
  }
  terminate() {
    this.terminated = true;
  }
  say(message: PdfFileMessage) {
    act(() => this.onmessage?.({ data: message }));
  }
}

describe('a PDF whose file a worker fetches', () => {
  let getContext: { mockRestore: () => void };
  let view: ReturnType<typeof installFakeIntersectionObserver>;
  beforeEach(() => {
    view = installFakeIntersectionObserver();
    vi.useFakeTimers();
    vi.stubGlobal('Worker', FakeFileWorker);
    // The worker's script is made in the page.
    URL.createObjectURL = () => 'blob:pdf-file-worker';
    FakeFileWorker.started = [];
    pdf.getDocument.mockReset();
    getContext = vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({} as never);
  });
  afterEach(() => {
    getContext.mockRestore();
    vi.unstubAllGlobals();
    vi.useRealTimers();
    library.load = () => Promise.resolve(pdf);
  });
  const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
  /** PDF.js held back until the test lets it come. */
  const heldLibrary = () => {
    let arrive: () => void = () => {};
    library.load = () => new Promise((resolve) => (arrive = () => resolve(pdf)));
    return () => act(async () => arrive());
  };
  const file = () => {
    const [worker] = FakeFileWorker.started;
    if (!worker) throw new Error('no file worker started');
    return worker;
  };
  const gaveUp = () => screen.queryByRole('alert');

  it('asks for the file before PDF.js has loaded, and hands PDF.js its bytes whole', async () => {
    const libraryArrives = heldLibrary();
    renderPdfPane();
    await flush();
    expect(file().asked).toBe(link);
    file().say({ kind: 'progress', loaded: 3, total: 5 });
    file().say({ kind: 'done', bytes: new Uint8Array([37, 80, 68, 70, 45]).buffer });
    expect(file().terminated).toBe(true);
    expect(pdf.getDocument).not.toHaveBeenCalled();
    pdf.getDocument.mockReturnValue(documentTask(Promise.resolve(readableDocument(2).document)));
    await libraryArrives();
    await flush();
    expect(pdf.getDocument).toHaveBeenCalledTimes(1);
    const [source] = pdf.getDocument.mock.calls[0] as [{ data?: Uint8Array; url?: string }];
    expect(source.url).toBeUndefined();
    expect([...source.data!]).toEqual([37, 80, 68, 70, 45]);
    await act(async () => view.bringIntoView());
    expect(document.querySelector('.pdf-page-slot canvas')).not.toBeNull();
    expect(screen.queryByText('Loading preview...')).toBeNull();
  });

  it('leaves a file its host serves in ranges to PDF.js, which asks for it by its address', async () => {
    renderPdfPane();
    await flush();
    readable(2);
    file().say({ kind: 'ranged' });
    await flush();
    expect(pdf.getDocument).toHaveBeenCalledTimes(1);
    const [source] = pdf.getDocument.mock.calls[0] as [{ data?: Uint8Array; url?: string }];
    expect(source).toMatchObject({ url: link, withCredentials: false });
    expect(source.data).toBeUndefined();
    await act(async () => view.bringIntoView());
    expect(document.querySelector('.pdf-page-slot canvas')).not.toBeNull();
  });

  it.each([
    // Counted from the file's own request, which a worker slow to start sent
    // 2 s after it was handed the address, though PDF.js came only after 9 s.
    ['nothing of it comes', 2_000, [] as number[], 2_000 + pdfStallLimitMs],
    // Each piece starts the wait again, before and after PDF.js came.
    ['its pieces stop coming', 0, [8_000, 20_000], 20_000 + pdfStallLimitMs],
    // A worker that never starts is counted from the handing over.
    ['its worker never asks', null, [] as number[], pdfStallLimitMs],
  ])(
    'is given up a stall limit after its request or last piece when %s',
    async (_, requested, pieces, at) => {
      const libraryArrives = heldLibrary();
      renderPdfPane();
      await flush();
      let now = 0;
      const until = async (time: number) => {
        await wait(time - now);
        now = time;
      };
      const signs = [...pieces, 9_000, ...(requested === null ? [] : [requested])];
      for (const time of signs.sort((a, b) => a - b)) {
        await until(time);
        if (time === 9_000) await libraryArrives();
        else if (time === requested) file().say({ kind: 'requested' });
        else file().say({ kind: 'progress', loaded: time, total: 10_000_000 });
      }
      await until(at - 1);
      expect(gaveUp()).toBeNull();
      expect(screen.getByText('Loading preview...')).toBeInTheDocument();
      await until(at);
      await flush();
      expect(gaveUp()).toHaveTextContent('This PDF could not be loaded.');
    },
  );

  it("does not count PDF.js's own loading once the whole file has come", async () => {
    const libraryArrives = heldLibrary();
    renderPdfPane();
    await flush();
    file().say({ kind: 'done', bytes: new ArrayBuffer(8) });
    await wait(pdfStallLimitMs * 2);
    const opened = controlledTask();
    await libraryArrives();
    await wait(pdfStallLimitMs - 1);
    expect(gaveUp()).toBeNull();
    opened.answer(readableDocument(1).document);
    await flush();
    await act(async () => view.bringIntoView());
    expect(document.querySelector('.pdf-page-slot canvas')).not.toBeNull();
    expect(gaveUp()).toBeNull();
  });

  it.each([
    [
      'its server answers with an error: the error, at once, without a frame',
      { kind: 'failed', status: 404 } as const,
      () => {
        expect(gaveUp()).toHaveTextContent(
          'This PDF could not be loaded: its server answered with an error.',
        );
        expect(document.querySelector('iframe')).toBeNull();
      },
    ],
    [
      'it cannot be read: the frame',
      { kind: 'failed', status: null, message: 'TypeError: Failed to fetch' } as const,
      () => {
        expect(screen.getByTitle('Content Preview')).toBeInTheDocument();
        expect(gaveUp()).toBeNull();
      },
    ],
  ])('when %s', async (_, answer, shows) => {
    renderPdfPane();
    await flush();
    file().say(answer);
    await flush();
    expect(pdf.getDocument).not.toHaveBeenCalled();
    shows();
  });
});

describe('the pages of a long PDF', () => {
  const canvases = () => document.querySelectorAll('canvas');
  const slot = (number: number) =>
    document.querySelector(`.pdf-page-slot[data-page="${number}"]`) as HTMLElement;
  let getContext: { mockRestore: () => void };
  beforeEach(() => {
    getContext = vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({} as never);
    HTMLElement.prototype.scrollIntoView = vi.fn();
    pdf.getDocument.mockReset();
  });
  afterEach(() => getContext.mockRestore());

  function renderDocument(page: number | null = null) {
    const onLoaded = vi.fn();
    renderWithProviders(
      <PdfDocument
        address={link}
        page={page}
        onLoaded={onLoaded}
        onFailed={() => {}}
        fallback={null}
      />,
    );
    return onLoaded;
  }

  it('lays out every page but draws only those near the view, and frees those that left it', async () => {
    const view = installFakeIntersectionObserver();
    const { page } = readable(300);
    const onLoaded = renderDocument();
    await waitFor(() => expect(onLoaded).toHaveBeenCalledTimes(1));
    expect(screen.getAllByRole('img', { name: /^Page \d+$/ })).toHaveLength(300);
    // The top page is drawn without waiting for the observer's first word.
    expect(canvases()).toHaveLength(1);
    expect(slot(1).querySelector('canvas')).not.toBeNull();

    await act(async () => view.bringIntoView([slot(1), slot(2), slot(3)]));
    expect(canvases()).toHaveLength(3);
    expect(page.render).toHaveBeenCalledTimes(3);
    expect(onLoaded).toHaveBeenCalledTimes(1);

    // Scrolling on: the first pages leave, the next ones come.
    await act(async () => {
      view.takeOutOfView([slot(1), slot(2)]);
      view.bringIntoView([slot(4), slot(5)]);
    });
    expect(canvases()).toHaveLength(3);
    expect(slot(1).querySelector('canvas')).toBeNull();
    expect(slot(5).querySelector('canvas')).not.toBeNull();
    // A page drawn again when it comes back.
    await act(async () => view.bringIntoView([slot(1)]));
    expect(slot(1).querySelector('canvas')).not.toBeNull();
    expect(page.render).toHaveBeenCalledTimes(6);
    expect(onLoaded).toHaveBeenCalledTimes(1);
  });

  const scrolledTo = () =>
    vi.mocked(HTMLElement.prototype.scrollIntoView).mock.contexts as HTMLElement[];

  it('brings the asked page into view, which draws it', async () => {
    const view = installFakeIntersectionObserver();
    readable(40);
    renderDocument(12);
    await waitFor(() => expect(scrolledTo()).toEqual([slot(12)]));
    expect(slot(12).scrollIntoView).toHaveBeenCalledWith({ block: 'start' });
    await act(async () => view.bringIntoView([slot(12)]));
    expect(canvases()).toHaveLength(1);
    expect(slot(12).querySelector('canvas')).not.toBeNull();
  });

  it('draws the top page first, then sizes every slot as its own page, drawing nothing more', async () => {
    installFakeIntersectionObserver();
    // Every third page lies on its side.
    const { getPage, page } = readable(120, (number) =>
      number % 3 === 0 ? { width: 800, height: 600 } : { width: 600, height: 800 },
    );
    renderDocument();
    await waitFor(() => expect(slot(120).style.aspectRatio).toBe('800 / 600'));
    for (const number of [1, 2, 4, 61, 119])
      expect(slot(number).style.aspectRatio).toBe('600 / 800');
    for (const number of [3, 60, 99]) expect(slot(number).style.aspectRatio).toBe('800 / 600');
    expect(canvases()).toHaveLength(1);
    // PDF.js was asked to draw the top page before it was asked for any other page.
    const firstOther = getPage.mock.calls.findIndex(([asked]) => asked !== 1);
    expect(page.render.mock.invocationCallOrder[0]).toBeLessThan(
      getPage.mock.invocationCallOrder[firstOther]!,
    );
  });

  it('a page far into a long book is scrolled to once the pages above it have their size, and again when asked anew', async () => {
    installFakeIntersectionObserver();
    const { getPage } = readable(300, (number) =>
      number % 2 === 0 ? { width: 800, height: 600 } : { width: 600, height: 800 },
    );
    const onLoaded = vi.fn();
    const documentAt = (page: number) => (
      <PdfDocument
        address={link}
        page={page}
        onLoaded={onLoaded}
        onFailed={() => {}}
        fallback={null}
      />
    );
    const { rerender } = renderWithProviders(documentAt(250));
    await waitFor(() => expect(scrolledTo()).toEqual([slot(250)]));
    // By then the pages above it stand at their own size.
    for (let number = 1; number < 250; number += 1)
      expect(getPage.mock.calls.some(([asked]) => asked === number)).toBe(true);
    expect(slot(248).style.aspectRatio).toBe('800 / 600');
    expect(slot(249).style.aspectRatio).toBe('600 / 800');

    // Another reference scrolls the same document, which is not read again.
    rerender(documentAt(300));
    await waitFor(() => expect(scrolledTo()).toEqual([slot(250), slot(300)]));
    expect(pdf.getDocument).toHaveBeenCalledTimes(1);
  });
});
