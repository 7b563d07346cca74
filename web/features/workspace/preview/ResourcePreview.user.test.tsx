import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import toast from 'react-hot-toast';
import { useState } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../../app/store';
import type { Resource, Space } from '../../../data/records';
import { setCurrentResource } from '../../../data/resources/resourceSlice';
import { installFakeApi } from '../../../test/fakeApi';
import { settle } from '../../../test/fakeEventSource';
import { renderWithProviders } from '../../../test/renderWithProviders';
import { ResourcePreview, type ResourcePreviewProps } from './ResourcePreview';

// What a user does with the pane: its tabs and header, the directory's rows
// and their icons, the selection the store is kept on, and the fallbacks a
// failed document goes through.

vi.mock('react-hot-toast', () => {
  const toast = Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn() });
  return { default: toast };
});

const api = installFakeApi();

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

const page = 'https://articles.example.test/post';
const notion = 'https://www.notion.so/team/My-Page-0123abcd';

function space(resources: Resource[]): Space {
  return { id: 's1', title: 'Reading', resources, resourceCount: resources.length } as Space;
}

const one: Resource = { id: 'r1', title: 'One', link: page, resourceType: 'webpage' };
const two: Resource = {
  id: 'r2',
  title: 'Two',
  link: notion,
  resourceType: 'notion',
  tagHighlights: { ai: { count: 1 } },
};
const bare: Resource = { id: 'r3', title: '', link: '', resourceType: 'webpage' };

type Props = Partial<ResourcePreviewProps>;

function renderPane(props: Props = {}) {
  const store = createAppStore();
  const dispatched: { type: string; payload?: unknown }[] = [];
  const dispatch = store.dispatch;
  store.dispatch = ((action: { type: string; payload?: unknown }) => {
    if (typeof action === 'object') dispatched.push(action);
    return dispatch(action as never);
  }) as typeof store.dispatch;
  const base: ResourcePreviewProps = {
    selectedLink: page,
    userSpace: space([one, two, bare]),
    isPreviewPanelExpanded: false,
    onPreviewExpandChange: vi.fn(),
    onBack: vi.fn(),
    onDeleteResource: vi.fn(),
    ...props,
  };
  let setProps: (next: Props) => void = () => undefined;
  function Harness() {
    const [overrides, setOverrides] = useState<Props>({});
    setProps = setOverrides;
    return <ResourcePreview {...base} {...overrides} />;
  }
  const view = renderWithProviders(
    [{ path: '/open-space/:spaceId/:resourceId?', element: <Harness /> }],
    { store, path: '/open-space/s1/r1' },
  );
  const update = (next: Props) => act(() => setProps(next));
  return { ...view, props: base, update, dispatched };
}

const directoryTab = () => screen.getByRole('tab', { name: 'Directory' });
const rows = () => Array.from(document.querySelectorAll('.preview-directory-row'));
const contentShown = () => screen.queryByRole('region', { name: 'Content preview' }) !== null;
/** The kinds of action dispatched, each once, in the order first seen. */
const types = (list: { type: string }[]) => [...new Set(list.map((action) => action.type))];

beforeEach(() => {
  vi.mocked(toast).mockClear();
  vi.mocked(toast.success).mockClear();
  vi.mocked(toast.error).mockClear();
});

describe('the tabs and the header', () => {
  it('opens on the preview of a link; "Directory" shows the rows and, chosen again, the preview', async () => {
    renderPane();
    await act(settle);
    expect(contentShown()).toBe(true);
    expect(screen.getByTitle('Webpage Preview')).toBeInTheDocument();
    fireEvent.click(directoryTab());
    expect(contentShown()).toBe(false);
    expect(rows().map((row) => row.textContent)).toEqual([
      expect.stringContaining('One'),
      expect.stringContaining('Two'),
      expect.stringContaining('Untitled'),
    ]);
    expect(within(rows()[0] as HTMLElement).getByText('pending')).toBeInTheDocument();
    expect(within(rows()[1] as HTMLElement).getByText('complete')).toBeInTheDocument();
    fireEvent.click(directoryTab());
    expect(contentShown()).toBe(true);
  });

  it('without a link opens the directory; the preview then shows only "Loading preview..."', async () => {
    renderPane({ selectedLink: '' });
    await act(settle);
    expect(rows()).toHaveLength(3);
    fireEvent.click(directoryTab());
    const region = screen.getByRole('region', { name: 'Content preview' });
    expect(region.textContent).toBe('Loading preview...');
    expect(document.querySelector('.preview-iframe-container')).toBeNull();
  });

  it.each([
    [false, 'Expand panel', true, false],
    [true, 'Collapse panel', false, true],
  ])(
    'a pane wide %s offers "%s", asking for %s; "Screenshot" shows: %s',
    async (wide, label, asked, screenshot) => {
      const view = renderPane({ isPreviewPanelExpanded: wide });
      await act(settle);
      expect(screen.queryByRole('button', { name: 'Screenshot' }) !== null).toBe(screenshot);
      fireEvent.click(screen.getByRole('button', { name: label }));
      expect(view.props.onPreviewExpandChange).toHaveBeenCalledWith(asked);
      fireEvent.click(directoryTab());
      expect(screen.queryByRole('button', { name: 'Screenshot' })).toBeNull();
    },
  );

  it('shows "Loading preview..." until the content has loaded', async () => {
    renderPane({ selectedLink: notion });
    await act(settle);
    expect(screen.getByText('Loading preview...')).toBeInTheDocument();
    fireEvent.load(screen.getByTitle('Notion Page Preview'));
    expect(screen.queryByText('Loading preview...')).toBeNull();
    expect(screen.getByText(notion, { selector: '.preview-address-line' })).toBeInTheDocument();
  });
});

describe('the directory rows', () => {
  it('a plain click on a row opens its resource, tells the workspace and shows the preview', async () => {
    const view = renderPane();
    await act(settle);
    fireEvent.click(directoryTab());
    const selected = rows()[0] as HTMLElement;
    expect(within(selected).getByRole('link', { name: /One/ })).toHaveAttribute(
      'aria-current',
      'page',
    );
    fireEvent.click(screen.getByRole('link', { name: /Two/ }));
    expect(view.router.state.location.pathname).toBe('/open-space/s1/r2');
    expect(view.props.onBack).toHaveBeenCalledTimes(1);
    expect(contentShown()).toBe(true);
  });

  it("a click on the open resource's own row shows its preview again and leaves its analyses alone", async () => {
    const view = renderPane();
    await act(settle);
    fireEvent.click(directoryTab());
    view.dispatched.length = 0;
    fireEvent.click(screen.getByRole('link', { name: /One/ }));
    expect(contentShown()).toBe(true);
    expect(view.router.state.location.pathname).toBe('/open-space/s1/r1');
    expect(view.props.onBack).not.toHaveBeenCalled();
    expect(types(view.dispatched)).not.toContain('resource/clearAllAnalyses');
  });

  it('a row without link is no link; copying it says there is none', async () => {
    renderPane();
    await act(settle);
    fireEvent.click(directoryTab());
    const row = rows()[2] as HTMLElement;
    expect(within(row).queryByRole('link')).toBeNull();
    expect(within(row).queryByRole('button', { name: 'Open in new tab' })).toBeNull();
    fireEvent.click(within(row).getByRole('button', { name: 'Copy link' }));
    await waitFor(() => expect(toast).toHaveBeenCalledWith('No link to copy'));
  });

  it.each([
    [true, 'Link copied'],
    [false, 'Failed to copy link'],
  ])(
    'copying a row\'s link (clipboard works: %s) says "%s" and leaves the row unselected',
    async (works, text) => {
      const writeText = vi.fn(() => (works ? Promise.resolve() : Promise.reject(new Error('no'))));
      Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
      const view = renderPane();
      await act(settle);
      fireEvent.click(directoryTab());
      fireEvent.click(within(rows()[1] as HTMLElement).getByRole('button', { name: 'Copy link' }));
      await waitFor(() => expect(works ? toast.success : toast.error).toHaveBeenCalledWith(text));
      expect(writeText).toHaveBeenCalledWith(notion);
      expect(view.router.state.location.pathname).toBe('/open-space/s1/r1');
      expect(contentShown()).toBe(false);
    },
  );

  it('the delete icon asks first: "Cancel" deletes nothing, "Delete" deletes that resource', async () => {
    const view = renderPane();
    await act(settle);
    fireEvent.click(directoryTab());
    const deleteIcon = () =>
      within(rows()[1] as HTMLElement).getByRole('button', { name: 'Delete resource' });
    fireEvent.click(deleteIcon());
    const dialog = await screen.findByRole('dialog');
    expect(
      within(dialog).getByText(
        'Are you sure you want to delete this resource? This cannot be undone.',
      ),
    ).toBeInTheDocument();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(view.props.onDeleteResource).not.toHaveBeenCalled();
    fireEvent.click(deleteIcon());
    fireEvent.click(
      within(await screen.findByRole('dialog')).getByRole('button', { name: 'Delete' }),
    );
    expect(view.props.onDeleteResource).toHaveBeenCalledWith('r2');
  });

  it('offers no delete icon without a delete callback', async () => {
    renderPane({ onDeleteResource: undefined });
    await act(settle);
    fireEvent.click(directoryTab());
    expect(screen.queryByRole('button', { name: 'Delete resource' })).toBeNull();
  });
});

describe('the selection the store is kept on', () => {
  it("a new pane sets only the current resource: the link's resource, or none", async () => {
    const view = renderPane();
    await act(settle);
    expect(types(view.dispatched)).toEqual(['resource/setCurrentResource']);
    expect(view.store.getState().resources.currentResource?.id).toBe('r1');
    const other = renderPane({ selectedLink: 'https://elsewhere.example.test/' });
    await act(settle);
    expect(types(other.dispatched)).toEqual(['resource/setCurrentResource']);
    expect(other.store.getState().resources.currentResource).toBeNull();
  });

  it("clears the analyses and memory when the link's resource is replaced or leaves the space", async () => {
    const view = renderPane();
    await act(settle);
    view.dispatched.length = 0;
    view.update({ userSpace: space([{ ...one }, two]) });
    await act(settle);
    // The same resource again: only the store's copy is renewed.
    expect(types(view.dispatched)).toEqual(['resource/setCurrentResource']);
    view.dispatched.length = 0;
    view.update({ userSpace: space([{ ...one, id: 'r9' }, two]) });
    await act(settle);
    expect(types(view.dispatched)).toEqual([
      'resource/clearAllAnalyses',
      'memory/clearMemory',
      'resource/setCurrentResource',
    ]);
    expect(view.store.getState().resources.currentResource?.id).toBe('r9');
    view.dispatched.length = 0;
    view.update({ userSpace: space([two]) });
    await act(settle);
    expect(types(view.dispatched)).toEqual([
      'resource/clearAllAnalyses',
      'memory/clearMemory',
      'resource/setCurrentResource',
    ]);
    expect(view.store.getState().resources.currentResource).toBeNull();
  });

  it("whatever replaces the current resource, the store ends up holding the space's copy", async () => {
    const view = renderPane();
    await act(settle);
    const stranger = { ...one, title: 'Changed elsewhere' };
    act(() => {
      view.store.dispatch(setCurrentResource(stranger));
    });
    await act(settle);
    expect(view.store.getState().resources.currentResource).toBe(
      view.props.userSpace!.resources![0],
    );
  });
});

describe('the fallbacks of content that fails', () => {
  it('a page refused at once offers capture and quick mark, then shows the extracted text; a new current resource asks again', async () => {
    const local = 'http://localhost:9527/page';
    api.answer = (request) =>
      request.url === '/resources/by-extraction/x1'
        ? { status: 200, body: { content: '# Extracted' } }
        : undefined;
    const resource = { ...one, link: local, extractionId: 'x1' };
    const view = renderPane({ selectedLink: local, userSpace: space([resource]) });
    await act(settle);
    expect(await screen.findByRole('heading', { name: 'Extracted' })).toBeInTheDocument();
    const extractions = () =>
      api.requests.filter((request) => request.url.startsWith('/resources/by-extraction/'));
    expect(extractions()).toHaveLength(1);
    act(() => {
      view.store.dispatch(setCurrentResource({ ...resource }));
    });
    await act(settle);
    expect(extractions()).toHaveLength(2);
    expect(await screen.findByRole('heading', { name: 'Extracted' })).toBeInTheDocument();
  });

  it('without extracted text the refused page keeps its panel with the capture buttons', async () => {
    const local = 'http://localhost:9527/page';
    renderPane({ selectedLink: local, userSpace: space([{ ...one, link: local }]) });
    await act(settle);
    expect(screen.getByText('Connection Refused')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Capture Screenshot' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Quick Mark (Timestamp Only)' })).toBeInTheDocument();
    expect(api.requests).toEqual([]);
  });

  it('a PDF of a viewer-fallback host that cannot be read goes through the document viewer', async () => {
    const link = 'https://escholarship.org/content/qt1/qt1.pdf';
    renderPane({ selectedLink: link, userSpace: space([{ ...one, link }]) });
    await act(settle);
    await act(settle);
    expect(screen.getByTitle('Content Preview').getAttribute('src')).toBe(
      `https://docs.google.com/viewer?url=${encodeURIComponent(link)}&embedded=true`,
    );
  });

  it('a PDF of any other host that cannot be read is framed at its own address', async () => {
    const link = 'https://papers.example.test/a.pdf';
    renderPane({ selectedLink: link, userSpace: space([{ ...one, link }]) });
    await act(settle);
    await act(settle);
    const frame = screen.getByTitle('Content Preview');
    expect(frame.getAttribute('src')).toBe(link);
    fireEvent.load(frame);
    expect(screen.queryByText('Loading preview...')).toBeNull();
  });
});
