import { describe, expect, it } from 'vitest';
import type { GapGraphEdge, GapGraphNode } from '../../../../data/focus/gapQueue';
import { layoutFocusGraph, type LensGroup } from './layoutFocusGraph';

const goal: GapGraphNode = { id: 'goal:1', type: 'goal', label: 'Jazz' };
const gap = (n: number, lens?: string): GapGraphNode => ({ id: `gap:${n}`, type: 'gap', lens });
const res = (n: number, extra: Partial<GapGraphNode> = {}): GapGraphNode => ({
  id: `res:${n}`,
  type: 'resource',
  title: `R${n}`,
  ...extra,
});
const edge = (source: string, target: string): GapGraphEdge => ({ source, target });

function graphOf(groups: number, withGoal = true) {
  const gaps = Array.from({ length: groups }, (_, i) => gap(i, `Lens ${i}`));
  return layoutFocusGraph(withGoal ? [goal, ...gaps] : gaps, []);
}

const positions = (groups: number) => {
  const { rfNodes } = graphOf(groups);
  return {
    goal: rfNodes.find((node) => node.type === 'goalNode')?.position,
    gaps: rfNodes.filter((node) => node.type === 'gapNode').map((node) => node.position.x),
  };
};

const group = (result: ReturnType<typeof layoutFocusGraph>, id: string) =>
  result.rfNodes.find((node) => node.id === id)?.data as LensGroup;

describe('layoutFocusGraph', () => {
  it.each([
    [1, { x: 490, y: 30 }, [575]],
    [2, { x: 490, y: 30 }, [35, 205]],
    [9, { x: 630, y: 30 }, [35, 205, 375, 545, 715, 885, 1055, 1225, 1395]],
  ])('places %i lens groups under the goal', (groups, goalAt, gapXs) => {
    expect(positions(groups)).toEqual({ goal: goalAt, gaps: gapXs });
    expect(graphOf(groups).rfNodes.filter((n) => n.type === 'gapNode')[0]?.position.y).toBe(240);
  });

  it('stacks the resources of a group under its box, learned first, then by gap score', () => {
    const nodes = [
      goal,
      gap(0, 'Harmony'),
      res(1, { gapScore: 0.9 }),
      res(2, { gapScore: 0.1, learned: true }),
      res(3),
      res(4, { gapScore: 0.5 }),
    ];
    const edges = [1, 2, 3, 4].map((n) => edge('gap:0', `res:${n}`));
    const { rfNodes, rfEdges } = layoutFocusGraph(nodes, edges);
    const column = rfNodes
      .filter((node) => node.type === 'resourceNode')
      .map((node) => [node.id, node.position.x, node.position.y]);
    expect(column).toEqual([
      ['res:2', 575, 392],
      ['res:1', 575, 488],
      ['res:4', 575, 584],
      ['res:3', 575, 680],
    ]);
    expect(rfEdges.map((e) => [e.id, e.source, e.target, e.style])).toEqual([
      [
        'e-goal-gap:0',
        'goal:1',
        'gap:0',
        { stroke: 'rgba(196, 181, 253, 0.28)', strokeWidth: 1.25 },
      ],
      [
        'e-gap:0-res:2',
        'gap:0',
        'res:2',
        { stroke: 'rgba(94, 234, 212, 0.85)', strokeWidth: 1.35 },
      ],
      ...[1, 4, 3].map((n) => [
        `e-gap:0-res:${n}`,
        'gap:0',
        `res:${n}`,
        { stroke: 'rgba(255,255,255,0.12)', strokeWidth: 1, strokeDasharray: '5 4' },
      ]),
    ]);
    expect(rfEdges.every((e) => e.type === 'bezier')).toBe(true);
    expect(rfNodes.every((n) => n.draggable)).toBe(true);
    expect(group(layoutFocusGraph(nodes, edges), 'gap:0')).toMatchObject({
      learnedInGap: 1,
      totalInGap: 4,
      gapCoverageRatio: 0.25,
      gapIndex: 0,
    });
  });

  it('joins gaps whose lenses differ only in case and blanks, showing the first gap', () => {
    const nodes = [gap(0, ' harmony '), gap(1, 'HARMONY'), res(1), res(2)];
    const result = layoutFocusGraph(nodes, [edge('gap:0', 'res:1'), edge('gap:1', 'res:2')]);
    const gaps = result.rfNodes.filter((node) => node.type === 'gapNode');
    expect(gaps.map((node) => [node.id, node.data.lens])).toEqual([['gap:0', ' harmony ']]);
    expect(group(result, 'gap:0').totalInGap).toBe(2);
    expect(result.rfEdges.map((e) => e.source)).toEqual(['gap:0', 'gap:0']);
  });

  it('draws ten resources of a group and counts the others as hidden', () => {
    const nodes = [gap(0, 'Lens'), ...Array.from({ length: 12 }, (_, i) => res(i))];
    const edges = Array.from({ length: 12 }, (_, i) => edge('gap:0', `res:${i}`));
    const result = layoutFocusGraph(nodes, edges);
    expect(result.rfNodes.filter((node) => node.type === 'resourceNode')).toHaveLength(10);
    expect(group(result, 'gap:0')).toMatchObject({ hiddenResourceCount: 2, totalInGap: 12 });
    expect(
      group(layoutFocusGraph([gap(0, 'L'), res(1)], [edge('gap:0', 'res:1')]), 'gap:0'),
    ).not.toHaveProperty('hiddenResourceCount');
  });

  it('draws and counts once a resource that two edges of one group point to', () => {
    const nodes = [gap(0, 'A'), gap(1, 'a'), res(1, { learned: true })];
    const result = layoutFocusGraph(nodes, [
      edge('gap:0', 'res:1'),
      edge('gap:0', 'res:1'),
      edge('gap:1', 'res:1'),
    ]);
    expect(result.rfNodes.filter((node) => node.type === 'resourceNode')).toHaveLength(1);
    expect(group(result, 'gap:0')).toMatchObject({ totalInGap: 1, learnedInGap: 1 });
  });

  it('gives a resource under two lens groups one node id per group', () => {
    const nodes = [goal, gap(0, 'A'), gap(1, 'B'), res(1)];
    const result = layoutFocusGraph(nodes, [edge('gap:0', 'res:1'), edge('gap:1', 'res:1')]);
    const ids = result.rfNodes.map((node) => node.id);
    expect(new Set(ids).size).toBe(ids.length);
    const copies = result.rfNodes.filter((node) => node.type === 'resourceNode');
    expect(copies.map((node) => [node.position.x, node.data.id])).toEqual([
      [35, 'res:1'],
      [205, 'res:1'],
    ]);
    const edgeIds = result.rfEdges.map((e) => e.id);
    expect(new Set(edgeIds).size).toBe(edgeIds.length);
    expect(result.rfEdges.filter((e) => e.source !== 'goal:1').map((e) => e.target)).toEqual(
      copies.map((node) => node.id),
    );
  });

  it('counts an id without a resource node in the total but never draws it', () => {
    const result = layoutFocusGraph([gap(0, 'A')], [edge('gap:0', 'res:missing')]);
    expect(group(result, 'gap:0')).toMatchObject({
      totalInGap: 1,
      learnedInGap: 0,
      gapCoverageRatio: 0,
    });
    expect(result.rfNodes).toHaveLength(1);
  });

  it('uses only gap-to-resource edges and draws no goal edges without a goal', () => {
    const nodes = [gap(0, 'A'), res(1)];
    const result = layoutFocusGraph(nodes, [
      edge('goal:1', 'gap:0'),
      edge('gap:0', 'res:1'),
      edge('res:1', 'gap:0'),
    ]);
    expect(result.rfEdges.map((e) => e.id)).toEqual(['e-gap:0-res:1']);
    expect(group(layoutFocusGraph([gap(0)], []), 'gap:0').gapCoverageRatio).toBe(0);
  });

  it('puts all gaps without a lens into one group', () => {
    const result = layoutFocusGraph([gap(0), gap(1, '  ')], []);
    expect(result.rfNodes.map((node) => node.id)).toEqual(['gap:0']);
  });
});
