import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../../app/store';
import type { Space } from '../../../data/records';
import { setCurrentSpace } from '../../../data/spaces/spacesSlice';
import { installFakeApi } from '../../../test/fakeApi';
import { installFakeIntersectionObserver } from '../../../test/fakeIntersectionObserver';
import { renderWithProviders } from '../../../test/renderWithProviders';
import { maxPreviewPages, PdfDocument } from './PdfDocument';
import { pdfLoadLimitMs } from './PdfPreview';
import { ResourcePreview } from './ResourcePreview';

installFakeApi();

const pdf = vi.hoisted(() => ({ getDocument: vi.fn() }));
vi.mock('./pdfLibrary', () => ({ loadPdfLibrary: () => Promise.resolve(pdf) }));
const opened = vi.hoisted(() => vi.fn(() => Promise.resolve()));
vi.mock('../../../shared/host/openExternalUrl', () => ({ openExternalUrl: opened }));

const link = 'https://papers.example.test/a.pdf';

function documentTask(promise: Promise<unknown>) {
  return { promise, destroy: () => Promise.resolve() };
}

function readable(pages: number) {
  const page = {
    getViewport: ({ scale }: { scale: number }) => ({ width: 600 * scale, height: 800 * scale }),
    render: vi.fn(() => ({ promise: Promise.resolve(), cancel: vi.fn() })),
  };
  const getPage = vi.fn(() => Promise.resolve(page));
  pdf.getDocument.mockReturnValue(
    documentTask(Promise.resolve({ numPages: pages, getPage })) as never,
  );
  return { page, getPage };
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
    'when %s, the time limit ends "Loading preview..." with the error and the link to open it outside',
    async (_, answer) => {
      pdf.getDocument.mockImplementation(() => documentTask(answer()) as never);
      renderPdfPane();
      await flush();
      await act(() => vi.advanceTimersByTimeAsync(pdfLoadLimitMs - 1));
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
    await act(() => vi.advanceTimersByTimeAsync(pdfLoadLimitMs * 2));
    expect(screen.getByTitle('Content Preview')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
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
    await act(async () => {});
    await act(async () => {});
    expect(screen.getAllByRole('img', { name: /^Page \d+$/ })).toHaveLength(maxPreviewPages);
    expect(canvases()).toHaveLength(0);
    expect(onLoaded).not.toHaveBeenCalled();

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

  it('brings the asked page into view, which draws it', async () => {
    const view = installFakeIntersectionObserver();
    readable(40);
    renderDocument(12);
    await act(async () => {});
    await act(async () => {});
    expect(slot(12).scrollIntoView).toHaveBeenCalledWith({ block: 'start' });
    await act(async () => view.bringIntoView([slot(12)]));
    expect(canvases()).toHaveLength(1);
    expect(slot(12).querySelector('canvas')).not.toBeNull();
  });
});
