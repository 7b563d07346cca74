import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../../app/store';
import type { Resource, Space } from '../../../data/records';
import { setCurrentSpace } from '../../../data/spaces/spacesSlice';
import { installFakeApi } from '../../../test/fakeApi';
import { settle } from '../../../test/fakeEventSource';
import { renderWithProviders } from '../../../test/renderWithProviders';
import { frameCheckDelayMs, ResourcePreview } from './ResourcePreview';

const api = installFakeApi();

// PDF.js, as the test says: by default it cannot read the file, so the PDF's frame shows.
const pdf = vi.hoisted(() => ({
  getDocument: vi.fn((_: unknown) => ({
    promise: Promise.reject(new Error('unreadable')),
    destroy: () => Promise.resolve(),
  })),
}));
vi.mock('./pdfLibrary', () => ({
  loadPdfLibrary: () => Promise.resolve(pdf),
  startedPdfWorker: () => Promise.resolve({}),
}));

function readablePdf(pages: number) {
  const page = {
    getViewport: ({ scale }: { scale: number }) => ({ width: 600 * scale, height: 800 * scale }),
    render: vi.fn(() => ({ promise: Promise.resolve() })),
  };
  pdf.getDocument.mockImplementationOnce(
    () =>
      ({
        promise: Promise.resolve({ numPages: pages, getPage: () => Promise.resolve(page) }),
        destroy: () => Promise.resolve(),
      }) as never,
  );
  return page;
}

const noTopNavigation = 'allow-same-origin allow-scripts allow-popups allow-forms';
const viewer = (address: string) =>
  `https://docs.google.com/viewer?url=${encodeURIComponent(address)}&embedded=true`;

function spaceWith(link: string, extra: Partial<Resource> = {}): Space {
  return {
    id: 's1',
    title: 'Reading',
    resources: [{ id: 'r1', title: 'One', link, resourceType: 'webpage', ...extra }],
    resourceCount: 1,
  } as Space;
}

function renderPreview(link: string, props: Partial<Parameters<typeof ResourcePreview>[0]> = {}) {
  const space = spaceWith(link, props.userSpace?.resources?.[0] ?? {});
  const store = createAppStore();
  store.dispatch(setCurrentSpace(space));
  return renderWithProviders(
    <ResourcePreview
      selectedLink={link}
      userSpace={space}
      isPreviewPanelExpanded={false}
      onPreviewExpandChange={() => {}}
      {...props}
    />,
    { store, path: '/open-space/s1/r1' },
  );
}

const frames = () => Array.from(document.querySelectorAll('iframe'));

describe('the preview of each link kind', () => {
  // link, the frame's title, its address; every frame of an outside page is
  // sandboxed without top navigation and sends no referrer.
  it.each([
    ['https://articles.example.test/post', 'Webpage Preview', 'https://articles.example.test/post'],
    ['https://chatgpt.com/share/abc', 'Webpage Preview', 'https://chatgpt.com/share/abc'],
    [
      'https://www.notion.so/team/My-Page-0123abcd',
      'Notion Page Preview',
      'https://www.notion.so/My-Page-0123abcd?v=embed',
    ],
    [
      'https://docs.google.com/document/d/1AbC/edit?usp=sharing',
      'Google Document Preview',
      'https://docs.google.com/document/d/1AbC/preview',
    ],
    [
      'https://drive.google.com/file/d/1234567890abcdefghijklmnopqrstu/view',
      'Google Document Preview',
      'https://drive.google.com/file/d/1234567890abcdefghijklmnopqrstu/preview',
    ],
    ['https://papers.example.test/a.PDF', 'Content Preview', 'https://papers.example.test/a.PDF'],
    ['https://arxiv.org/pdf/2401.00001', 'Content Preview', 'https://arxiv.org/pdf/2401.00001.pdf'],
    [
      'https://github.com/u/r/blob/main/paper.pdf',
      'Content Preview',
      viewer('https://raw.githubusercontent.com/u/r/main/paper.pdf'),
    ],
    [
      'https://github.com/u/r/blob/main/README.md',
      'GitHub File Preview',
      viewer('https://raw.githubusercontent.com/u/r/main/README.md'),
    ],
    ['https://fennwick.app/post/7', 'Webpage Preview', 'https://fennwick.app/post/7'],
  ])('%s is framed as %s on %s', async (link, title, address) => {
    renderPreview(link);
    await act(settle);
    const frame = screen.getByTitle(title);
    expect(frame.getAttribute('src')).toBe(address);
    expect(frame.getAttribute('sandbox')).toBe(noTopNavigation);
    expect(frame.getAttribute('referrerpolicy')).toBe('no-referrer');
  });

  it('draws a PDF with PDF.js in the page, framing nothing, and the PDF runs no script', async () => {
    const getContext = vi
      .spyOn(HTMLCanvasElement.prototype, 'getContext')
      .mockReturnValue({} as never);
    const scrolled = vi.fn();
    HTMLElement.prototype.scrollIntoView = scrolled;
    const page = readablePdf(3);
    renderPreview('https://papers.example.test/a.PDF', { pdfLocation: { page: 2 } });
    await act(settle);
    await act(settle);
    expect(pdf.getDocument).toHaveBeenLastCalledWith(
      expect.objectContaining({ url: 'https://papers.example.test/a.PDF', isEvalSupported: false }),
    );
    expect(frames()).toEqual([]);
    expect(screen.getAllByRole('img', { name: /^Page \d$/ })).toHaveLength(3);
    expect(page.render).toHaveBeenCalledTimes(3);
    expect(screen.queryByText('Loading preview...')).not.toBeInTheDocument();
    expect(scrolled).toHaveBeenCalledTimes(1);
    getContext.mockRestore();
  });

  it.each(['http://[::ffff:127.0.0.1]:9527/files/a.pdf', 'http://localhost:9527/a.pdf'])(
    'never reads %s, a file of the app itself, as a PDF',
    async (link) => {
      pdf.getDocument.mockClear();
      renderPreview(link);
      await act(settle);
      expect(pdf.getDocument).not.toHaveBeenCalled();
      expect(frames().map((frame) => frame.getAttribute('src'))).toEqual([null]);
    },
  );

  it.each([
    [{ page: 2 }, '#page=2', '#page=2'],
    [{ line: 120, char: 4 }, '#page=3', ''],
    [{ line: 50, char: 1 }, '#page=1', ''],
    [{ line: 0, char: 0 }, '', ''],
  ])(
    'a document place %j anchors a PDF at %j and a Google document at %j',
    async (place, pdf, doc) => {
      renderPreview('https://papers.example.test/a.pdf', { pdfLocation: place });
      await act(settle);
      expect(screen.getByTitle('Content Preview').getAttribute('src')).toBe(
        `https://papers.example.test/a.pdf${pdf}`,
      );
      const docs = renderPreview('https://docs.google.com/document/d/1AbC/edit', {
        pdfLocation: place,
      });
      await act(settle);
      expect(docs.getByTitle('Google Document Preview').getAttribute('src')).toBe(
        `https://docs.google.com/document/d/1AbC/preview${doc}`,
      );
    },
  );

  it.each([
    'http://localhost:9527/settings',
    'http://127.0.0.1:9527/open-space/s2',
    'http://LOCALHOST:9527/',
    'http://[::ffff:127.0.0.1]:9527/',
    'http://[::1]:9527/',
    'http://2130706433:9527/',
    `${window.location.origin}/spaces`,
  ])('never frames %s, a page of the app itself, and shows it as refused', async (link) => {
    renderPreview(link);
    await act(settle);
    expect(frames()).toEqual([]);
    expect(screen.getByText('Connection Refused')).toBeInTheDocument();
  });

  it.each([
    'javascript:alert(1)//youtube.com/watch?v=dQw4w9WgXcQ',
    'javascript:alert(1)//www.notion.so/x',
    'data:text/html,<script>alert(1)</script>//docs.google.com/document/d/x/edit',
  ])('treats %s as no embed at all: nothing is framed and no player loads', async (link) => {
    renderPreview(link);
    await act(settle);
    expect(frames()).toEqual([]);
    expect(document.querySelector('.youtube-embed-container')).toBeNull();
    expect(document.querySelector('a[href^="javascript:"], a[href^="data:"]')).toBeNull();
  });

  it('a LinkedIn look-alike is framed as a sandboxed page, not through the unsandboxed embed', async () => {
    renderPreview('https://evil.example.test/?next=linkedin.com/feed/update/urn:li:activity:1');
    await act(settle);
    const frame = screen.getByTitle('Webpage Preview');
    expect(frame.getAttribute('sandbox')).toBe(noTopNavigation);
    expect(document.querySelector('.linkedin-embed-container')).toBeNull();
  });

  // The services' posts and player run in frames of their own: no script of
  // another site is loaded into the page, and no frame may move the window.
  it.each([
    ['https://x.com/ada/status/1234567890', 'Post on X', 'allow-scripts allow-popups'],
    [
      'https://www.linkedin.com/feed/update/urn:li:ugcPost:7000000000000000000/',
      'LinkedIn post',
      noTopNavigation,
    ],
    [
      'https://www.youtube.com/watch?v=dQw4w9WgXcQ',
      'YouTube video player',
      'allow-scripts allow-same-origin allow-presentation allow-popups',
    ],
  ])(
    '%s shows in a sandboxed frame "%s" and loads no script into the page',
    async (link, title, sandbox) => {
      renderPreview(link);
      await act(settle);
      await act(settle);
      const frame = screen.getByTitle(title);
      expect(frame.getAttribute('sandbox')).toBe(sandbox);
      expect(document.querySelectorAll('script')).toHaveLength(0);
    },
  );

  it('frames a post on X as a document of its own, of an opaque origin', async () => {
    renderPreview('https://x.com/ada/status/1234567890');
    await act(settle);
    const frame = screen.getByTitle('Post on X');
    expect(frame.getAttribute('src')).toBeNull();
    expect(frame.getAttribute('srcdoc')).toContain('https://platform.twitter.com/widgets.js');
    expect(frame.getAttribute('srcdoc')).toContain('https://twitter.com/i/status/1234567890');
  });
});

describe('the directory', () => {
  it('shows titles as text, leads rows to their resource route and offers no delete on the public page', async () => {
    const title = '<img src=x onerror="alert(1)"> Notes';
    const link = 'https://articles.example.test/post';
    const userSpace = spaceWith(link, { title });
    const view = renderWithProviders(
      [
        {
          path: '/public/spaces/:spaceId',
          element: (
            <ResourcePreview
              selectedLink=""
              userSpace={userSpace}
              isPublic
              onDeleteResource={() => {}}
              isPreviewPanelExpanded={false}
              onPreviewExpandChange={() => {}}
            />
          ),
        },
      ],
      { path: '/public/spaces/s1?token=t0k' },
    );
    await act(settle);
    expect(view.getByText(title)).toBeInTheDocument();
    expect(document.querySelector('.preview-directory img')).toBeNull();
    expect(view.getByRole('link', { name: /Notes/ })).toHaveAttribute(
      'href',
      '/public/spaces/s1/r1?token=t0k',
    );
    expect(view.queryByRole('button', { name: 'Delete resource' })).toBeNull();
    expect(view.getByRole('button', { name: 'Copy link' })).toBeInTheDocument();
  });
});

describe('the refused-frame test and the markdown fallback', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('looks at a loaded page frame 800 ms after its load, and a page of another origin counts as shown', async () => {
    renderPreview('https://articles.example.test/post');
    await act(settle);
    const frame = screen.getByTitle('Webpage Preview') as HTMLIFrameElement;
    const read = vi.spyOn(frame, 'contentDocument', 'get');
    fireEvent.load(frame);
    expect(screen.queryByText('Loading preview...')).not.toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(frameCheckDelayMs - 1));
    fireEvent.load(frame);
    await act(() => vi.advanceTimersByTimeAsync(frameCheckDelayMs - 1));
    expect(screen.getByTitle('Webpage Preview')).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(1));
    // The frame of another origin is never read.
    expect(read).not.toHaveBeenCalled();
    expect(screen.queryByText('Connection Refused')).not.toBeInTheDocument();
  });

  it('shows the extracted text of a refused page as markdown, without its raw HTML and unsafe links', async () => {
    api.answer = (request) =>
      request.url === '/resources/by-extraction/x1'
        ? {
            status: 200,
            body: {
              content:
                '# Title\n\n<img src=x onerror="alert(1)"><b>bold html</b>\n\n[safe](https://a.example.test/) [bad](javascript:alert(1)) [local](/settings)\n\n| a | b |\n|---|---|\n| 1 | 2 |',
            },
          }
        : undefined;
    renderPreview('http://localhost:9527/page', {
      userSpace: spaceWith('http://localhost:9527/page', { extractionId: 'x1' }),
    });
    await act(settle);
    const viewerBox = document.querySelector('.markdown-viewer');
    expect(viewerBox).not.toBeNull();
    expect(screen.getByRole('heading', { name: 'Title' })).toBeInTheDocument();
    expect(screen.getByRole('table')).toBeInTheDocument();
    expect(viewerBox!.querySelector('img, b')).toBeNull();
    const hrefs = Array.from(viewerBox!.querySelectorAll('a')).map((a) => a.getAttribute('href'));
    expect(hrefs).toEqual(['https://a.example.test/']);
    expect(screen.getByRole('link', { name: 'safe' })).toHaveAttribute(
      'rel',
      'noopener noreferrer',
    );
  });
});
