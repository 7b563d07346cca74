import { describe, expect, it } from 'vitest';
import type { AnalysisBranch, AnalysisHierarchy } from '../../../../data/records';
import {
  buildMindMapLayout,
  createMapEdge,
  estimateNodeHeight,
  estimateNodesOutside,
  withoutEstimate,
  type MapNode,
} from './layout';

const text = (length: number) => 'x'.repeat(length);
const positions = (hierarchy: AnalysisHierarchy) =>
  Object.fromEntries(
    buildMindMapLayout(hierarchy)!.nodes.map((node) => [
      node.id,
      [node.position.x, node.position.y],
    ]),
  );

describe('buildMindMapLayout', () => {
  it.each<[string, AnalysisBranch[], Record<string, [number, number]>]>([
    [
      'the worked example: one reference centred, two stacked, an empty branch taking no room',
      [
        {
          name: 'A',
          subbranches: [
            { name: text(45), interest_type: 'Key idea', references: [text(20)] },
            { name: text(10), references: [text(40), text(10)] },
          ],
        },
        { name: 'B' },
        { name: 'C', subbranches: [{ name: text(5) }] },
      ],
      {
        'branch-0': [20, 100],
        'branch-0-sub-0': [380, 100],
        'branch-0-sub-0-ref-0': [760, 146],
        'branch-0-sub-1': [380, 257],
        'branch-0-sub-1-ref-0': [760, 257],
        'branch-0-sub-1-ref-1': [760, 337],
        'branch-1': [20, 397],
        'branch-2': [20, 397],
        'branch-2-sub-0': [380, 397],
      },
    ],
    [
      'two branches, the first without sub-branches, stand at the same place',
      [{ name: 'First' }, { name: 'Second' }],
      { 'branch-0': [20, 100], 'branch-1': [20, 100] },
    ],
    [
      'a sub-branch without references still moves the next one down by 1.5 × its height + 10',
      [{ name: 'A', subbranches: [{ name: text(30) }, { name: text(31), references: [] }] }],
      // g = 50: 100 + 75 + 10 = 185
      { 'branch-0': [20, 100], 'branch-0-sub-0': [380, 100], 'branch-0-sub-1': [380, 185] },
    ],
    [
      'a long reference column pushes the next sub-branch below it',
      [
        {
          name: 'A',
          subbranches: [{ name: 'S', references: [text(90), text(90), text(90)] }, { name: 'T' }],
        },
      ],
      // each reference is 90 high: 100, 200, 300; h ends at 400
      {
        'branch-0': [20, 100],
        'branch-0-sub-0': [380, 100],
        'branch-0-sub-0-ref-0': [760, 100],
        'branch-0-sub-0-ref-1': [760, 200],
        'branch-0-sub-0-ref-2': [760, 300],
        'branch-0-sub-1': [380, 400],
      },
    ],
  ])('%s', (_, branches, expected) => {
    expect(positions({ branches })).toEqual(expected);
  });

  it('labels, levels and colours each column', () => {
    const branches: AnalysisBranch[] = Array.from({ length: 6 }, (_, i) => ({
      name: `Name ${i}`,
      interest_type: i === 0 ? 'Pricing' : null,
      subbranches:
        i === 5 ? [{ name: 'Sub', interest_type: 'Tag', references: ['(1:02) Ref'] }] : [],
    }));
    const { nodes, edges } = buildMindMapLayout({ branches })!;
    const byId = Object.fromEntries(nodes.map((node) => [node.id, node]));
    expect(byId['branch-0']).toMatchObject({
      className: 'branch-node',
      draggable: true,
      data: { label: '1. Name 0', interestType: 'Pricing', level: 1, color: '#ff69b4' },
    });
    expect(byId['branch-5']!.data).toMatchObject({ label: '6. Name 5', color: '#90ee90' });
    expect(byId['branch-5-sub-0']).toMatchObject({
      className: 'subbranch-node',
      data: { label: 'Sub', interestType: 'Tag', level: 2, color: '#90ee90' },
    });
    expect(byId['branch-5-sub-0-ref-0']).toMatchObject({
      className: 'reference-node',
      data: { label: '(1:02) Ref', interestType: 'reference', level: 3, color: '#ffffff' },
    });
    expect(edges).toEqual([
      createMapEdge('branch-5', 'branch-5-sub-0'),
      createMapEdge('branch-5-sub-0', 'branch-5-sub-0-ref-0'),
    ]);
    expect(edges[0]).toMatchObject({
      id: 'e-branch-5-branch-5-sub-0',
      sourceHandle: 'right',
      targetHandle: 'left',
      type: 'smoothstep',
      style: { strokeDasharray: '5 5', animation: 'dashedFlow 1s linear infinite' },
    });
  });

  it.each([[null], [undefined], [{ branches: 'none' }], [{}]])(
    'builds nothing from %j',
    (hierarchy) => {
      expect(buildMindMapLayout(hierarchy as AnalysisHierarchy)).toBeNull();
    },
  );

  it.each([
    ['', 30],
    [text(30), 50],
    [text(31), 70],
  ])('estimates %j at %i px', (label, height) => {
    expect(estimateNodeHeight(label)).toBe(height);
  });
});

describe('estimateNodesOutside', () => {
  // Three columns, branches 300 px apart: the view shows the first one.
  const { nodes } = buildMindMapLayout({
    branches: Array.from({ length: 10 }, (_, b) => ({
      name: `B${b}`,
      interest_type: b === 9 ? 'Key idea' : null,
      subbranches: [{ name: `S${b}`, references: ['r1', 'r2', 'r3', 'r4', 'r5'] }],
    })),
  })!;
  const view = { x: 0, y: 0, width: 1600, height: 1000 };
  const estimated = (list: MapNode[]) => list.filter((node) => node.handles).map((node) => node.id);

  it.each([
    ['no view', null],
    ['a view with no size', { x: 0, y: 0, width: 0, height: 800 }],
  ])('leaves every node to be measured with %s', (_, rect) => {
    expect(estimateNodesOutside(nodes, rect)).toBe(nodes);
  });

  it('keeps the nodes in view and its margin as they are, and estimates the others', () => {
    const result = estimateNodesOutside(nodes, view);
    const inView = result.filter((node) => !node.handles);
    expect(inView.every((node) => nodes.includes(node))).toBe(true);
    expect(inView.every((node) => node.position.y < 1200)).toBe(true);
    expect(estimated(result)).toContain('branch-9');
    expect(result.filter((node) => node.handles).every((node) => node.position.y > 1000)).toBe(
      true,
    );
    // A view further down takes the first nodes out instead.
    expect(estimated(estimateNodesOutside(nodes, { ...view, y: 2000 }))).toContain('branch-0');
  });

  it.each<[string, number, number, string[]]>([
    ['a branch: a source handle on the right only', 1, 300, ['source right 301']],
    ['a sub-branch: both handles', 2, 300, ['target left -7', 'source right 301']],
    ['a reference: a target handle on the left only', 3, 400, ['target left -7']],
  ])('gives %s', (_, level, width, handles) => {
    const node = estimateNodesOutside(nodes, { ...view, y: -5000 }).find(
      (candidate) => candidate.data.level === level,
    )!;
    expect(node.initialWidth).toBe(width);
    expect(node.initialHeight).toBe(estimateNodeHeight(node.data.label));
    expect(node.handles!.map((h) => `${h.type} ${h.position} ${h.x}`)).toEqual(handles);
    expect(node.handles!.every((h) => h.y === node.initialHeight! / 2 - 3)).toBe(true);
  });

  it('adds the tag to the estimated height of a tagged branch', () => {
    const tagged = estimateNodesOutside(nodes, view).find((node) => node.id === 'branch-9')!;
    expect(tagged.initialHeight).toBe(estimateNodeHeight('10. B9') + 28);
  });

  it('drops the estimate of a node once it is measured, and only then', () => {
    const node = estimateNodesOutside(nodes, view).find((n) => n.id === 'branch-9')!;
    expect(withoutEstimate(node)).toBe(node);
    const measured = withoutEstimate({ ...node, measured: { width: 300, height: 90 } });
    expect(measured).not.toHaveProperty('handles');
    expect(measured).not.toHaveProperty('initialHeight');
    expect(measured).toMatchObject({ id: 'branch-9', measured: { width: 300, height: 90 } });
    const plain = nodes[0]!;
    expect(withoutEstimate(plain)).toBe(plain);
  });
});
