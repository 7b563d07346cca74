import { describe, expect, it } from 'vitest';
import type { GapGraphNode } from '../../../../data/focus/gapQueue';
import { layoutFocusGraph } from './layoutFocusGraph';
import { forgetEstimates, presizeFocusGraph } from './presizeFocusGraph';

const nodes: GapGraphNode[] = [
  { id: 'goal:1', type: 'goal', label: 'Jazz' },
  { id: 'gap:1', type: 'gap', lens: 'Harmony' },
  { id: 'res:1', type: 'resource', title: 'Voicings' },
];
const laidOut = layoutFocusGraph(nodes, [{ source: 'gap:1', target: 'res:1' }]).rfNodes;

describe('the boxes sized before the canvas measures them', () => {
  // Handle boxes as the canvas measures them in the browser for these box sizes.
  it.each([
    ['goal:1', { width: 300, height: 106 }, [['source', 146, 102]]],
    [
      'gap:1',
      { width: 130, height: 64 },
      [
        ['target', 61, -4],
        ['source', 61, 60],
      ],
    ],
    ['res:1', { width: 130, height: 64 }, [['target', 61, -4]]],
  ])('%s has its drawn size and handles', (id, size, handles) => {
    const node = presizeFocusGraph(laidOut).find((candidate) => candidate.id === id)!;
    expect(node.measured).toEqual(size);
    expect(node.handles?.map((handle) => [handle.type, handle.x, handle.y])).toEqual(handles);
  });

  it('keeps a measured size over new input and forgets only the measured boxes estimates', () => {
    const first = presizeFocusGraph(laidOut);
    const measured = forgetEstimates(
      first.map((node) =>
        node.id === 'gap:1' ? { ...node, measured: { width: 130, height: 92 } } : node,
      ),
      new Set(['gap:1']),
    );
    expect(measured.find((node) => node.id === 'gap:1')?.handles).toBeUndefined();
    expect(measured.find((node) => node.id === 'res:1')?.handles).toHaveLength(1);

    const again = presizeFocusGraph(laidOut, measured);
    const gap = again.find((node) => node.id === 'gap:1')!;
    expect(gap.measured).toEqual({ width: 130, height: 92 });
    expect(gap.handles).toBeUndefined();
    expect(again.find((node) => node.id === 'res:1')?.handles).toHaveLength(1);
    expect(forgetEstimates(measured, new Set())).toBe(measured);
  });
});
