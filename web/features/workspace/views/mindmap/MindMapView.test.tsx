import { act, createEvent, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { useAppSelector } from '../../../../data/hooks';
import { createAppStore } from '../../../../app/store';
import { userThunks } from '../../../../data/users/userSlice';
import type { UserProfile } from '../../../../data/users/userRecords';
import type { AnalysisHierarchy } from '../../../../data/records';
import { setCurrentAnalysis } from '../../../../data/resources/resourceSlice';
import type { Thread } from '../../../../data/threads/threadRecords';
import { installFakeApi, type FakeAnswer, type RecordedRequest } from '../../../../test/fakeApi';
import { renderWithProviders } from '../../../../test/renderWithProviders';
import MindMapView, { type MindMapViewProps } from './MindMapView';
import { installFlowCanvasStandIns } from '../../../../test/flowCanvas';

vi.mock('../../../../shared/reactions/EmojiMartPicker', () => ({
  default: ({ onEmojiSelect }: { onEmojiSelect: (emoji: { native: string }) => void }) => (
    <button type="button" onClick={() => onEmojiSelect({ native: '🎉' })}>
      pick 🎉
    </button>
  ),
}));

const toastError = vi.hoisted(() => vi.fn());
vi.mock('react-hot-toast', () => ({ default: { error: toastError, success: vi.fn() } }));

beforeAll(installFlowCanvasStandIns);

const api = installFakeApi();

const hierarchy: AnalysisHierarchy = {
  branches: [
    {
      name: 'Pricing',
      subbranches: [{ name: 'Tiers' }, { name: 'v1.2 rules. Old', references: [] }],
    },
    { name: 'Second' },
    {
      name: 'Old name',
      subbranches: [
        {
          name: 'Refs',
          references: ['(1:02:03) the talk', 'see (P3) at 0:10', 'code (L12:C4)', '(0:00) nothing'],
        },
      ],
    },
  ],
};

const pinned: Thread = {
  id: 't1',
  resource: 'r1',
  positionX: 900,
  positionY: 40,
  createdBy: 'u1',
  comments: [
    {
      id: 'c1',
      comment: 'First <b>note</b>',
      createdAt: new Date().toISOString(),
      user: { id: 'u1', name: 'ada' },
    },
  ],
};
const unpinned: Thread = { ...pinned, id: 't0', positionX: 0, positionY: 0, comments: [] };

/** The map as the workspace hosts it: the analysis comes from the store, so a save redraws it. */
function Workspace(props: Partial<MindMapViewProps>) {
  const analysis = useAppSelector((state) => state.resources.currentAnalysis);
  return (
    <MindMapView
      analysisId="a1"
      selectedLink="https://example.com"
      zoomLevel={0.4}
      currentResourceId="r1"
      analysisData={analysis?.hierarchy}
      {...props}
    />
  );
}

function answerThreads(threads: Thread[]) {
  api.answer = (request: RecordedRequest) => {
    if (request.url.split('?')[0] === '/threads/resource/r1')
      return { status: 200, body: { data: threads } };
    if (request.url.endsWith('/reactions') && request.method === 'GET')
      return { status: 200, body: { success: true, data: [] } };
    return undefined;
  };
}

async function openMap(
  props: Partial<MindMapViewProps> = {},
  path = '/open-space/s1/r1',
  threads: Thread[] = [],
) {
  answerThreads(threads);
  const store = createAppStore();
  store.dispatch(
    setCurrentAnalysis({ analysis_id: 'a1', hierarchy } as Parameters<
      typeof setCurrentAnalysis
    >[0]),
  );
  store.dispatch(
    userThunks.getUserProfile.fulfilled(
      { id: 'u1', name: 'Ada', email: 'ada@example.com' } as UserProfile,
      'load',
      'ada@example.com',
    ),
  );
  const view = renderWithProviders(
    [
      { path: '/open-space/:spaceId/:resourceId?', element: <Workspace {...props} /> },
      { path: '/public/spaces/:spaceId/:resourceId?', element: <Workspace isPublic {...props} /> },
    ],
    { path, store },
  );
  await screen.findByText('1. Pricing');
  return view;
}

function element(selector: string, inside: ParentNode = document): HTMLElement {
  const found = inside.querySelector<HTMLElement>(selector);
  if (!found) throw new Error(`no ${selector}`);
  return found;
}

function nodeBox(label: string): HTMLElement {
  return screen.getByText(label).closest('.custom-node') as HTMLElement;
}

async function rename(label: string, typed: string, keys: Partial<KeyboardEvent> = {}) {
  fireEvent.doubleClick(nodeBox(label));
  const editor = await waitFor(() => element('textarea.node-input'));
  fireEvent.change(editor, { target: { value: typed } });
  fireEvent.keyDown(editor, { key: 'Enter', ...keys });
  return editor;
}

const mapSaves = () => api.requests.filter((request) => request.method === 'PUT');

describe('MindMapView renaming', () => {
  it.each<[string, string, string, unknown]>([
    [
      'a branch loses its numbering',
      '3. Old name',
      '3. New name',
      { type: 'branch', branchIndex: 2, field: 'name' },
    ],
    [
      'a branch edited to a text without a period',
      '3. Old name',
      '  Plain  ',
      { type: 'branch', branchIndex: 2, field: 'name' },
    ],
    [
      'the second sub-branch of the first branch, periods kept',
      'v1.2 rules. Old',
      ' v1.3 rules. New ',
      { type: 'subbranch', branchIndex: 0, subbranchIndex: 1, field: 'name' },
    ],
  ])('%s', async (_, label, typed, nodeLocation) => {
    await openMap();
    await rename(label, typed);
    await waitFor(() => expect(mapSaves()).toHaveLength(1));
    const value = label.startsWith('3.') ? typed.replace(/^[^.]*\./, '').trim() : typed.trim();
    expect(mapSaves()[0]).toMatchObject({
      url: '/maps/a1',
      body: { spaceId: 's1', analysis_id: 'a1', nodeLocation, value, mapType: 'BreakDown' },
    });
  });

  it.each([
    ['only white space added around the name', '1. Pricing', '  1.   Pricing  '],
    ['a reference', '(1:02:03) the talk', 'changed'],
  ])('sends nothing for %s', async (_, label, typed) => {
    await openMap();
    await rename(label, typed);
    await waitFor(() => expect(document.querySelector('textarea.node-input')).toBeNull());
    expect(mapSaves()).toEqual([]);
    expect(screen.getByText(label)).toBeInTheDocument();
  });

  it('puts a line break in with Shift+Enter and sends it with the name', async () => {
    await openMap();
    const editor = await rename('Tiers', 'Tiers', { shiftKey: true });
    expect((editor as HTMLTextAreaElement).value).toBe('Tiers\n');
    fireEvent.change(editor, { target: { value: 'Tiers\nand plans' } });
    fireEvent.keyDown(editor, { key: 'Enter' });
    await waitFor(() => expect(mapSaves()).toHaveLength(1));
    expect(mapSaves()[0]!.body).toMatchObject({ value: 'Tiers\nand plans' });
  });

  it('draws the saved map from the answer and shows a refusal with the old label', async () => {
    await openMap();
    const renamed = structuredClone(hierarchy);
    renamed.branches[0]!.name = 'Costs';
    api.answer = (request) =>
      request.method === 'PUT'
        ? {
            status: 200,
            body: { message: 'Map updated', map: { mapData: renamed }, isNewVersion: true },
          }
        : undefined;
    await rename('1. Pricing', '1. Costs');
    await waitFor(() => expect(screen.getByText('1. Costs')).toBeInTheDocument());

    api.answer = () => ({
      status: 403,
      body: { error: 'Only the owner of this space can change it' },
    });
    await rename('Tiers', 'Other');
    await waitFor(() =>
      expect(toastError).toHaveBeenCalledWith(
        'Failed to update: Request failed with status code 403',
      ),
    );
    expect(screen.getByText('Tiers')).toBeInTheDocument();
    expect(document.querySelector('textarea.node-input')).toBeNull();
  });

  it('offers no renaming on the public page of a shared space', async () => {
    await openMap({}, '/public/spaces/s1/r1?token=pub');
    fireEvent.doubleClick(nodeBox('2. Second'));
    fireEvent.keyDown(nodeBox('2. Second'), { key: 'F2' });
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(document.querySelector('textarea.node-input')).toBeNull();
    expect(mapSaves()).toHaveLength(0);
    expect(api.requests.some((request) => request.url.startsWith('/threads'))).toBe(false);
  });
});

describe('MindMapView canvas', () => {
  const viewport = () =>
    document.querySelector<HTMLElement>('.react-flow__viewport')!.style.transform;

  it('opens at the workspace zoom, so its buttons step from the scale shown, then follows it', async () => {
    const store = createAppStore();
    answerThreads([]);
    const zoomed = (zoomLevel: number) => (
      <MindMapView
        analysisId="a1"
        selectedLink="l"
        zoomLevel={zoomLevel}
        currentResourceId="r1"
        analysisData={hierarchy}
      />
    );
    const view = renderWithProviders(zoomed(1.4), { store });
    await screen.findByText('1. Pricing');
    await waitFor(() => expect(viewport()).toContain('scale(1.4)'));
    view.rerender(zoomed(1.6));
    await waitFor(() => expect(viewport()).toContain('scale(1.6)'));
    view.rerender(zoomed(0.6));
    await waitFor(() => expect(viewport()).toContain('scale(0.6)'));
  });

  it('lets keyboard users edit a focused node and open a focused pin', async () => {
    await openMap({}, undefined, [pinned]);
    await waitFor(() => expect(document.querySelector('.thread-marker')).not.toBeNull());
    const node = nodeBox('2. Second').closest('.react-flow__node') as HTMLElement;
    fireEvent.keyDown(node, { key: 'Enter' });
    expect(
      (await waitFor(() => element('textarea.node-input'))) as HTMLTextAreaElement,
    ).toHaveValue('2. Second');
    fireEvent.keyDown(element('.thread-marker'), { key: 'Enter' });
    await waitFor(() => element('.thread-popup'));
  });
});

describe('MindMapView large maps', () => {
  const sizes = { clientWidth: 1600, clientHeight: 1000, offsetWidth: 1600, offsetHeight: 1000 };
  afterEach(() => {
    for (const key of Object.keys(sizes)) delete (HTMLElement.prototype as never)[key];
  });

  it('draws only the nodes near the view, and the others once the view takes them in', async () => {
    // A canvas of 1600 × 1000 px; the map runs far below it (300 px a branch).
    for (const [key, value] of Object.entries(sizes))
      Object.defineProperty(HTMLElement.prototype, key, { configurable: true, get: () => value });
    const large: AnalysisHierarchy = {
      branches: Array.from({ length: 16 }, (_, b) => ({
        name: `Branch ${b}`,
        subbranches: [
          { name: `Sub ${b}`, references: Array.from({ length: 5 }, (_, r) => `Ref ${b}.${r}`) },
        ],
      })),
    };
    answerThreads([]);
    const map = (zoomLevel: number) => (
      <MindMapView
        analysisId="a1"
        selectedLink="l"
        zoomLevel={zoomLevel}
        currentResourceId="r1"
        analysisData={large}
      />
    );
    const view = renderWithProviders(map(1), { store: createAppStore() });
    await screen.findByText('1. Branch 0');
    expect(screen.getByText('Ref 0.4')).toBeInTheDocument();
    expect(screen.queryByText('16. Branch 15')).toBeNull();
    expect(document.querySelectorAll('.react-flow__node').length).toBeLessThan(40);

    // Zoomed out to 0.1, the view reaches the last branch.
    view.rerender(map(0.1));
    expect(await screen.findByText('16. Branch 15')).toBeInTheDocument();
    expect(screen.getByText('Ref 15.4')).toBeInTheDocument();
  });
});

describe('MindMapView references', () => {
  it.each<[string, unknown, unknown]>([
    ['(1:02:03) the talk', { seconds: 3723 }, undefined],
    ['see (P3) at 0:10', undefined, { page: 3 }],
    ['code (L12:C4)', undefined, { line: 12, char: 4 }],
    ['(0:00) nothing', undefined, undefined],
  ])('a click on %j hands its place to the workspace', async (label, time, place) => {
    const onTimestampChange = vi.fn();
    const onPdfLocationChange = vi.fn();
    await openMap({ onTimestampChange, onPdfLocationChange });
    const node = nodeBox(label).closest('.react-flow__node') as HTMLElement;
    fireEvent.click(node);
    if (time) expect(onTimestampChange).toHaveBeenCalledWith((time as { seconds: number }).seconds);
    else expect(onTimestampChange).not.toHaveBeenCalled();
    if (place) expect(onPdfLocationChange).toHaveBeenCalledWith(place);
    else expect(onPdfLocationChange).not.toHaveBeenCalled();
  });
});

describe('MindMapView pins', () => {
  const pin = () => document.querySelector('.react-flow__node-thread[data-id="t1"]');

  it('keeps the pins after a rename redraws the map', async () => {
    const view = await openMap({}, undefined, [pinned, unpinned]);
    await waitFor(() => expect(pin()).not.toBeNull());
    expect(document.querySelector('[data-id="t0"]')).toBeNull();
    const renamed = structuredClone(hierarchy);
    renamed.branches[1]!.name = 'Renamed';
    act(() => {
      view.store.dispatch(
        setCurrentAnalysis({ analysis_id: 'a1', hierarchy: renamed } as Parameters<
          typeof setCurrentAnalysis
        >[0]),
      );
    });
    await waitFor(() => expect(screen.getByText('2. Renamed')).toBeInTheDocument());
    expect(pin()).not.toBeNull();
  });

  it('shows the comments of a pin as text, and reacts and takes the reaction back', async () => {
    await openMap({}, undefined, [pinned]);
    await waitFor(() => expect(pin()).not.toBeNull());
    fireEvent.doubleClick(element('.thread-marker'));
    const popup = await waitFor(() => element('.thread-popup'));
    expect(within(popup).getByText('First <b>note</b>')).toBeInTheDocument();
    expect(popup.querySelector('b')).toBeNull();

    api.answer = (request) =>
      request.method === 'POST'
        ? {
            status: 200,
            body: {
              success: true,
              action: 'added',
              reactions: [{ id: 'x1', emoji: '🎉', userId: 'u1' }],
            },
          }
        : request.method === 'DELETE'
          ? { status: 200, body: { success: true, reactions: [] } }
          : { status: 200, body: { success: true, data: [] } };
    fireEvent.click(element('.add-reaction', popup));
    fireEvent.click(await screen.findByText('pick 🎉'));
    const chip = await waitFor(() => element('.reaction[aria-label="🎉 1"]', popup));
    fireEvent.click(chip);
    await waitFor(() => expect(popup.querySelector('.reaction')).toBeNull());
    const changes = api.requests.filter((request) => request.method !== 'GET');
    expect(changes.map((request) => [request.method, request.url, request.body])).toEqual([
      ['POST', '/comments/c1/reactions', { emoji: '🎉' }],
      ['DELETE', '/reactions/x1', undefined],
    ]);
  });

  it('centres on a thread asked for by the notes panel and selects its pin alone', async () => {
    await openMap({}, undefined, [pinned]);
    await waitFor(() => expect(pin()).not.toBeNull());
    act(() => {
      window.dispatchEvent(new CustomEvent('center-map-on-thread', { detail: { threadId: 't1' } }));
    });
    await waitFor(() => expect(pin()).toHaveClass('selected'));
    expect(document.querySelectorAll('.react-flow__node.selected')).toHaveLength(1);
    expect(element('.thread-marker')).toHaveClass('selected');
  });

  it('loads no threads and shows no pins on the public page', async () => {
    await openMap({}, '/public/spaces/s1/r1?token=pub', [pinned]);
    expect(pin()).toBeNull();
    expect(api.requests.filter((request) => request.url.startsWith('/threads'))).toEqual([]);
  });

  it('drops a list of threads that answers after it went away', async () => {
    let answer: ((value: FakeAnswer) => void) | undefined;
    const view = await openMap({}, undefined, []);
    view.unmount();
    api.answer = () => new Promise<FakeAnswer>((resolve) => (answer = resolve));
    const again = renderWithProviders(
      [{ path: '/open-space/:spaceId/:resourceId?', element: <Workspace /> }],
      { path: '/open-space/s1/r1', store: view.store },
    );
    await waitFor(() => expect(answer).toBeDefined());
    again.unmount();
    answer!({ status: 200, body: { data: [pinned] } });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(view.store.getState().threads.threads).toEqual([]);
  });

  it('empties the threads of the store when it goes away', async () => {
    const view = await openMap({}, undefined, [pinned]);
    await waitFor(() => expect(view.store.getState().threads.threads).toHaveLength(1));
    view.unmount();
    expect(view.store.getState().threads).toMatchObject({ threads: [], resourceId: null });
  });
});

describe('MindMapView new threads', () => {
  const composer = () => document.querySelector<HTMLElement>('.temp-marker-container');
  const canvas = () => element('.react-flow-wrapper');
  const posts = () => api.requests.filter((request) => request.method === 'POST');

  it('opens a first comment where the canvas is double-clicked and sends it as a thread there', async () => {
    await openMap();
    await waitFor(() => element('.react-flow__viewport'));
    let finish: ((value: FakeAnswer) => void) | undefined;
    const created: Thread = { ...pinned, id: 't9', positionX: 250, positionY: 500 };
    const listed = api.answer;
    api.answer = (request) =>
      request.method === 'POST' && request.url === '/threads'
        ? new Promise<FakeAnswer>((resolve) => (finish = resolve))
        : listed?.(request);
    fireEvent.doubleClick(element('.react-flow__pane'), { clientX: 100, clientY: 200 });
    const open = await waitFor(() => composer()!);
    expect(open).toHaveStyle({ left: '100px', top: '200px' });
    const field = within(open).getByRole('textbox', { name: 'First comment' });
    expect(field).toHaveFocus();
    const send = within(open).getByRole('button', { name: 'Send' });
    expect(send).toBeDisabled();
    fireEvent.change(field, { target: { value: '   ' } });
    expect(send).toBeDisabled();
    fireEvent.change(field, { target: { value: '  A question  ' } });
    fireEvent.click(send);
    // While the thread is made, the send button shows that it is busy.
    expect(await within(open).findByRole('button', { name: 'Sending' })).toBeInTheDocument();
    expect(posts()).toHaveLength(1);
    // The workspace zoom is 0.4, and the canvas has no size in the test: the
    // canvas point is the screen point over 0.4.
    expect(posts()[0]!.body).toEqual({
      resourceId: 'r1',
      positionX: 250,
      positionY: 500,
      comment: 'A question',
    });
    finish!({ status: 201, body: { data: created } });
    await waitFor(() => expect(composer()).toBeNull());
    await waitFor(() =>
      expect(document.querySelector('.react-flow__node-thread[data-id="t9"]')).not.toBeNull(),
    );
  });

  it.each<[string, (open: HTMLElement) => void]>([
    ['Cancel', (open) => fireEvent.click(within(open).getByRole('button', { name: 'Cancel' }))],
    ['Escape', (open) => fireEvent.keyDown(within(open).getByRole('textbox'), { key: 'Escape' })],
    ['a click on the canvas', () => fireEvent.click(element('.react-flow__pane'))],
  ])('closes the first comment on %s and sends nothing', async (_, close) => {
    await openMap();
    await waitFor(() => element('.react-flow__viewport'));
    fireEvent.doubleClick(element('.react-flow__pane'), { clientX: 100, clientY: 200 });
    const open = await waitFor(() => composer()!);
    fireEvent.change(within(open).getByRole('textbox'), { target: { value: 'draft' } });
    // Clicks inside the composer keep it open.
    fireEvent.click(within(open).getByRole('textbox'));
    expect(composer()).not.toBeNull();
    close(open);
    await waitFor(() => expect(composer()).toBeNull());
    // Opened again, it starts empty.
    fireEvent.doubleClick(element('.react-flow__pane'), { clientX: 10, clientY: 20 });
    expect(within(await waitFor(() => composer()!)).getByRole('textbox')).toHaveValue('');
    expect(posts()).toEqual([]);
  });

  it('opens no first comment on a node or a pin, nor on the public page', async () => {
    const view = await openMap({}, undefined, [pinned]);
    await waitFor(() => element('.thread-marker'));
    fireEvent.doubleClick(nodeBox('2. Second'), { clientX: 100, clientY: 200 });
    fireEvent.doubleClick(element('.thread-marker'), { clientX: 100, clientY: 200 });
    await waitFor(() => element('.thread-popup'));
    expect(composer()).toBeNull();
    view.unmount();

    await openMap({}, '/public/spaces/s1/r1?token=pub');
    await waitFor(() => element('.react-flow__viewport'));
    fireEvent.doubleClick(element('.react-flow__pane'), { clientX: 100, clientY: 200 });
    expect(composer()).toBeNull();
  });

  it.each<[string, { clientX: number; clientY: number }, string[]]>([
    ['in the open', { clientX: 100, clientY: 100 }, []],
    ['near the foot', { clientX: 100, clientY: 850 }, ['temp-marker-popup--up']],
    ['near the right edge', { clientX: 1450, clientY: 100 }, ['temp-marker-popup--left']],
    [
      'in the lower right corner',
      { clientX: 1450, clientY: 850 },
      ['temp-marker-popup--up', 'temp-marker-popup--left'],
    ],
  ])('opens the first comment %s towards the room left', async (_, at, classes) => {
    await openMap();
    await waitFor(() => element('.react-flow__viewport'));
    // The canvas stands at (0, 0), 1600 × 1000 px.
    vi.spyOn(canvas(), 'getBoundingClientRect').mockReturnValue({
      left: 0,
      top: 0,
      right: 1600,
      bottom: 1000,
      width: 1600,
      height: 1000,
      x: 0,
      y: 0,
      toJSON: () => ({}),
    });
    fireEvent.doubleClick(element('.react-flow__pane'), at);
    const popup = element('.temp-marker-popup', await waitFor(() => composer()!));
    expect([...popup.classList].filter((name) => name !== 'temp-marker-popup')).toEqual(classes);
  });
});

describe('MindMapView pin changes', () => {
  const pin = () => document.querySelector('.react-flow__node-thread[data-id="t1"]');

  it('takes the pin of a deleted thread off the map', async () => {
    await openMap({}, undefined, [pinned]);
    await waitFor(() => expect(pin()).not.toBeNull());
    fireEvent.doubleClick(element('.thread-marker'));
    // The pin's own node is not measured in the test, so its controls are found by label.
    fireEvent.click(await screen.findByLabelText('Thread options'));
    fireEvent.click(await screen.findByText('Delete Thread'));
    await waitFor(() => expect(pin()).toBeNull());
    expect(api.requests.filter((request) => request.method === 'DELETE').map((r) => r.url)).toEqual(
      ['/threads/t1'],
    );
  });

  it('adds a reply in a pin and is ready for the next one', async () => {
    const view = await openMap({}, undefined, [pinned]);
    await waitFor(() => expect(pin()).not.toBeNull());
    fireEvent.doubleClick(element('.thread-marker'));
    const popup = await waitFor(() => element('.thread-popup'));
    const listed = api.answer;
    api.answer = (request) =>
      request.method === 'POST'
        ? {
            status: 200,
            body: {
              data: {
                id: 'c2',
                comment: 'A reply',
                createdAt: new Date().toISOString(),
                user: { id: 'u1', name: 'Ada' },
              },
            },
          }
        : listed?.(request);
    fireEvent.change(within(popup).getByLabelText('Add a comment'), {
      target: { value: 'A reply' },
    });
    fireEvent.click(within(popup).getByLabelText('Send comment'));
    await waitFor(() => expect(within(popup).getByText('A reply')).toBeInTheDocument());
    expect(view.store.getState().threads.loading).toBe(false);
    expect(
      api.requests.filter((request) => request.method === 'POST').map((r) => [r.url, r.body]),
    ).toEqual([['/comments', { threadId: 't1', comment: 'A reply', createdBy: 'u1' }]]);
  });

  it('saves the place a pin is dragged to', async () => {
    await openMap({}, undefined, [pinned]);
    await waitFor(() => expect(pin()).not.toBeNull());
    const moved = pin() as HTMLElement;
    // A mouse gesture as the browser sends it: the canvas follows the moves
    // on the page once the button went down on the pin.
    const mouse = (
      kind: 'mouseDown' | 'mouseMove' | 'mouseUp',
      clientX: number,
      clientY: number,
    ) => {
      const event = createEvent[kind](moved, { clientX, clientY, button: 0, buttons: 1 });
      Object.defineProperty(event, 'view', { value: window });
      fireEvent(moved, event);
    };
    mouse('mouseDown', 10, 10);
    mouse('mouseMove', 30, 50);
    mouse('mouseMove', 50, 90);
    mouse('mouseUp', 50, 90);
    await waitFor(() =>
      expect(api.requests.filter((request) => request.method === 'PATCH')).toHaveLength(1),
    );
    const saved = api.requests.find((request) => request.method === 'PATCH')!;
    expect(saved.url).toBe('/threads/updatePosition/t1');
    // The drag starts with the first move; the second one is 20 × 40 screen
    // pixels, 50 × 100 on the canvas at the workspace zoom of 0.4.
    expect(saved.body).toEqual({ positionX: 950, positionY: 140 });
    expect(pin()).not.toBeNull();
  });
});
