import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useParams } from 'react-router';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { GapGraphEdge, GapGraphNode } from '../../../../data/focus/gapQueue';
import { installFakeApi } from '../../../../test/fakeApi';
import { installFakeCanvas } from '../../../../test/fakeCanvas';
import { renderWithProviders } from '../../../../test/renderWithProviders';
import FocusPage from '../../FocusPage';
import { FocusGraphView, type FocusGraphProps } from './FocusGraph';
import { installFlowCanvasStandIns } from '../../../../test/flowCanvas';

beforeAll(installFlowCanvasStandIns);

let opened: ReturnType<typeof vi.fn>;
beforeEach(() => {
  opened = vi.fn(() => null);
  vi.spyOn(window, 'open').mockImplementation(opened);
});
afterEach(() => vi.restoreAllMocks());

const res = (n: number, extra: Partial<GapGraphNode> = {}): GapGraphNode => ({
  id: `res:${n}`,
  type: 'resource',
  title: `Resource ${n}`,
  resourceId: `r${n}`,
  spaceId: 's1',
  ...extra,
});

/**
 * The goal, a gap of the lens "Harmony" filled by `filling` resources and a
 * gap of "Rhythm" with one resource that has no space. The first resource,
 * "Voicings", tops its column and needs escaping in its address.
 */
function graph({ lens = '  Harmony ', filling = 12 } = {}) {
  const harmony = Array.from({ length: filling }, (_, i) =>
    i === 0
      ? res(1, { title: 'Voicings', resourceId: 'r 1', spaceId: 'team/a', gapScore: 1 })
      : res(i + 1),
  );
  const nodes: GapGraphNode[] = [
    { id: 'goal:1', type: 'goal', label: 'Jazz' },
    { id: 'gap:1', type: 'gap', lens },
    { id: 'gap:2', type: 'gap', lens: 'Rhythm' },
    ...harmony,
    res(99, { title: 'Loose notes', spaceId: undefined }),
  ];
  const edges: GapGraphEdge[] = [
    ...harmony.map((node) => ({ source: 'gap:1', target: node.id })),
    { source: 'gap:2', target: 'res:99' },
  ];
  return { nodes, edges };
}

function OpenedResource() {
  const { spaceId, resourceId } = useParams();
  return (
    <div>
      Opened {spaceId} · {resourceId}
    </div>
  );
}

function renderGraph(props: Partial<FocusGraphProps> = {}) {
  return renderWithProviders(
    [
      { path: '/focus', element: <FocusGraphView {...graph()} {...props} /> },
      { path: '/open-space/:spaceId/:resourceId', element: <OpenedResource /> },
    ],
    { path: '/focus' },
  );
}

/** The canvas's frame around the box showing `text`. */
const box = (text: string) => screen.getByText(text).closest<HTMLElement>('.react-flow__node')!;

type Opening = 'click' | 'Enter';
type Held = 'metaKey' | 'ctrlKey' | 'shiftKey';

const heldKeys: Record<Held, { key: string; code: string }> = {
  metaKey: { key: 'Meta', code: 'MetaLeft' },
  ctrlKey: { key: 'Control', code: 'ControlLeft' },
  shiftKey: { key: 'Shift', code: 'ShiftLeft' },
};

// jsdom has no pointer events; a mouse event carries what the canvas reads of one.
function pointer(type: string, target: Element, clientX: number, flags: object) {
  const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientX, ...flags });
  Object.defineProperties(event, {
    isPrimary: { value: true },
    pointerId: { value: 1 },
    pointerType: { value: 'mouse' },
  });
  fireEvent(target, event);
}

/**
 * Opens the box showing `text` with `held` down: a click is a press that
 * wanders a pixel, as a hand on a mouse does, and its click. The mouse
 * events of the press are left out: the canvas's drag handling wants a
 * window on them, which simulated ones lack.
 */
function open(text: string, how: Opening, held?: Held) {
  const flags = held ? { [held]: true } : {};
  const target = how === 'click' ? screen.getByText(text) : box(text);
  if (how === 'Enter') act(() => target.focus());
  if (held) fireEvent.keyDown(target, { ...heldKeys[held], ...flags });
  if (how === 'click') {
    pointer('pointerdown', target, 100, flags);
    pointer('pointermove', target, 101, flags);
    pointer('pointerup', target, 101, flags);
    fireEvent.click(target, { clientX: 101, ...flags });
  } else {
    fireEvent.keyDown(target, { key: 'Enter', ...flags });
  }
  if (held) fireEvent.keyUp(target, heldKeys[held]);
}

describe('opening a resource box', () => {
  it.each<[string, 'in place' | 'in a new context', Opening, Held?]>([
    ['a click', 'in place', 'click'],
    ['a ⌘-click', 'in a new context', 'click', 'metaKey'],
    ['a Ctrl-click', 'in a new context', 'click', 'ctrlKey'],
    ['a Shift-click', 'in a new context', 'click', 'shiftKey'],
    ['Enter on the focused box', 'in place', 'Enter'],
    ['⌘+Enter on the focused box', 'in a new context', 'Enter', 'metaKey'],
  ])('%s opens it %s', async (_, where, how, held) => {
    const { router } = renderGraph();
    await screen.findByText('Voicings');
    open('Voicings', how, held);
    if (where === 'in a new context') {
      expect(opened).toHaveBeenCalledExactlyOnceWith(
        '/open-space/team%2Fa/r%201',
        '_blank',
        'noopener,noreferrer',
      );
      expect(router.state.location.pathname).toBe('/focus');
    } else {
      expect(await screen.findByText('Opened team/a · r 1')).toBeInTheDocument();
      expect(opened).not.toHaveBeenCalled();
    }
  });

  it.each([
    ['a gap', 'Rhythm'],
    ['a resource without a space', 'Loose notes'],
  ])('does nothing for %s, however it is opened', async (_, text) => {
    const { router } = renderGraph();
    await screen.findByText(text);
    open(text, 'click');
    open(text, 'click', 'metaKey');
    open(text, 'Enter');
    expect(router.state.location.pathname).toBe('/focus');
    expect(opened).not.toHaveBeenCalled();
  });
});

describe('the list button of a gap', () => {
  it('hands the trimmed lens over without the click reaching the box', async () => {
    const onViewListForLens = vi.fn();
    renderGraph({ onViewListForLens });
    await screen.findByText('Harmony');
    const gap = box('Harmony');
    await userEvent.click(within(gap).getByRole('button', { name: 'View +2 in list →' }));
    expect(onViewListForLens).toHaveBeenCalledExactlyOnceWith('Harmony');
    expect(gap).not.toHaveClass('selected');
    // A click on the box itself selects it.
    fireEvent.click(screen.getByText('Harmony'));
    await waitFor(() => expect(box('Harmony')).toHaveClass('selected'));
    expect(onViewListForLens).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['every resource is drawn', { filling: 10 }, true],
    ['the gap has no lens', { lens: '  ' }, true],
    ['there is nowhere to switch to', {}, false],
  ])('is absent when %s', async (_, shape, withHandler) => {
    renderGraph({ ...graph(shape), onViewListForLens: withHandler ? vi.fn() : undefined });
    await screen.findByText('Voicings');
    expect(screen.queryByRole('button', { name: /in list/ })).toBeNull();
  });

  describe('on the focus page', () => {
    const api = installFakeApi();
    // The star field and the mascots draw on canvases jsdom lacks.
    beforeEach(() => installFakeCanvas({ unavailable: true }));

    it('switches the page to its list', async () => {
      const goal = {
        id: 'g1',
        isActive: true,
        createdAt: '2025-01-01T00:00:00Z',
        payload: { goalText: 'Jazz', shortName: 'Jazz' },
      };
      const queue = {
        goalId: 'g1',
        queue: [{ resourceId: 'r1', spaceId: 's1', title: 'Next in the list' }],
        ...graph(),
        coverageScore: 0,
        learnedCount: 0,
        totalCandidates: 12,
      };
      api.answer = (request) => {
        if (request.url.startsWith('/user-memory')) return { status: 200, body: { data: [goal] } };
        if (request.url.startsWith('/gap-to-queue')) return { status: 200, body: { data: queue } };
        return { status: 404 };
      };
      renderWithProviders(
        <FocusPage
          SpaceCard={() => null}
          useSpaceActions={() => ({ handleOpenSpace: () => undefined })}
        />,
        { path: '/focus' },
      );
      await userEvent.click(await screen.findByRole('button', { name: 'Graph' }));
      await userEvent.click(await screen.findByRole('button', { name: 'View +2 in list →' }));
      expect(await screen.findByText('Next in the list')).toBeInTheDocument();
      expect(screen.getByRole('button', { name: 'List' })).toHaveAttribute('aria-pressed', 'true');
      expect(document.querySelector('.react-flow')).toBeNull();
    });
  });
});

describe('hovering a box', () => {
  const layers = () =>
    Object.fromEntries(
      ['Harmony', 'Rhythm', 'Voicings', 'Resource 2'].map((text) => [text, box(text).style.zIndex]),
    );

  it('lifts the box under the pointer above the others, and only while it is there', async () => {
    renderGraph();
    const user = userEvent.setup();
    const resting = { Harmony: '0', Rhythm: '0', Voicings: '0', 'Resource 2': '0' };
    await screen.findByText('Voicings');
    expect(layers()).toEqual(resting);

    await user.hover(screen.getByText('Voicings'));
    await waitFor(() => expect(layers()).toEqual({ ...resting, Voicings: '32' }));
    await user.hover(screen.getByText('Resource 2'));
    await waitFor(() => expect(layers()).toEqual({ ...resting, 'Resource 2': '32' }));
    await user.unhover(screen.getByText('Resource 2'));
    await waitFor(() => expect(layers()).toEqual(resting));
  });
});

describe('handles and links', () => {
  it.each([
    ['the goal', 'Jazz', ['source bottom']],
    ['a gap', 'Rhythm', ['target top', 'source bottom']],
    ['a resource', 'Voicings', ['target top']],
  ])('%s has the invisible handles the canvas anchors its links to', async (_, text, handles) => {
    renderGraph(graph({ filling: 2 }));
    await screen.findByText(text);
    const drawn = [...box(text).querySelectorAll<HTMLElement>('.react-flow__handle')].map(
      (handle) => {
        expect(handle).toHaveStyle({ opacity: '0' });
        expect(handle).toHaveAttribute('data-nodeid', box(text).getAttribute('data-id'));
        const type = handle.classList.contains('source') ? 'source' : 'target';
        return `${type} ${handle.getAttribute('data-handlepos')}`;
      },
    );
    expect(drawn).toEqual(handles);
  });

  it('draws each link from its box’s bottom middle to the next one’s top middle, as the layout styles it', async () => {
    renderGraph(graph({ filling: 2 }));
    await screen.findByText('Voicings');
    const link = (id: string) =>
      document.querySelector<SVGGElement>(`.react-flow__edge[data-id="${CSS.escape(id)}"]`);
    await waitFor(() => expect(document.querySelectorAll('.react-flow__edge')).toHaveLength(5));
    // From the goal's bottom middle (x 490 + 150, y 30 + 106 + the handle)
    // to the first gap's top middle (x 35 + 65, y 240 − the handle).
    const goalToGap = link('e-goal-gap:1')!.querySelector('.react-flow__edge-path')!;
    expect(goalToGap.getAttribute('d')).toMatch(/^M640,140 C.* 100,236$/);
    expect(goalToGap).toHaveStyle({ stroke: 'rgba(196, 181, 253, 0.28)', strokeWidth: '1.25' });
    const open = link('e-gap:1-res:2')!;
    expect(open.querySelector('.react-flow__edge-path')).toHaveStyle({
      stroke: 'rgba(255,255,255,0.12)',
      strokeDasharray: '5 4',
    });
    // The wider invisible path beside each line takes the pointer near it.
    const near = open.querySelector('.react-flow__edge-interaction')!;
    expect(near).toHaveAttribute('stroke-width', '20');
    expect(near).toHaveAttribute('stroke-opacity', '0');
    expect(near.getAttribute('d')).toBe(
      open.querySelector('.react-flow__edge-path')!.getAttribute('d'),
    );
  });
});
