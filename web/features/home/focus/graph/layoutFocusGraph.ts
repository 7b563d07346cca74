import type { GapGraphEdge, GapGraphNode } from '../../../../data/focus/gapQueue';

/** The first gap of a lens, with the figures of all the lens's resources. */
export interface LensGroup extends GapGraphNode {
  learnedInGap: number;
  totalInGap: number;
  gapCoverageRatio: number;
  gapIndex: number;
  hiddenResourceCount?: number;
}

export type FocusGraphNodeType = 'goalNode' | 'gapNode' | 'resourceNode';

export interface FocusFlowNode {
  id: string;
  type: FocusGraphNodeType;
  position: { x: number; y: number };
  data: GapGraphNode | LensGroup;
  draggable: true;
  [key: string]: unknown;
}

export interface FocusFlowEdge {
  id: string;
  source: string;
  target: string;
  style: { stroke: string; strokeWidth: number; strokeDasharray?: string };
  type: 'bezier';
  [key: string]: unknown;
}

export const maxResourcesPerGap = 10;
const gapY = 240;
const firstResourceY = 392;
const resourceStep = 96;
const columnStep = 170;

const goalEdgeStyle = { stroke: 'rgba(196, 181, 253, 0.28)', strokeWidth: 1.25 };
const learnedEdgeStyle = { stroke: 'rgba(94, 234, 212, 0.85)', strokeWidth: 1.35 };
const openEdgeStyle = { stroke: 'rgba(255,255,255,0.12)', strokeWidth: 1, strokeDasharray: '5 4' };

const lensKey = (gap: GapGraphNode) => (gap.lens ?? '').trim().toUpperCase();

/**
 * Places the goal on top, one box per lens group in a row below it and each
 * group's resources in a column under its box, learned ones first. A resource
 * that gaps of two groups point to is drawn under each of them; every copy
 * after the first gets an id of its own, since the canvas needs unique ids.
 */
export function layoutFocusGraph(
  nodes: readonly GapGraphNode[],
  edges: readonly GapGraphEdge[],
): { rfNodes: FocusFlowNode[]; rfEdges: FocusFlowEdge[] } {
  const goal = nodes.find((node) => node.type === 'goal');
  const gaps = nodes.filter((node) => node.type === 'gap');
  const resources = new Map<string, GapGraphNode>();
  for (const node of nodes) {
    if (node.type === 'resource' && !resources.has(node.id)) resources.set(node.id, node);
  }

  const filledBy = new Map<string, string[]>();
  for (const edge of edges) {
    if (!edge.source.startsWith('gap:') || !edge.target.startsWith('res:')) continue;
    const list = filledBy.get(edge.source) ?? [];
    list.push(edge.target);
    filledBy.set(edge.source, list);
  }

  const groups = new Map<string, { gap: GapGraphNode; ids: string[] }>();
  for (const gap of gaps) {
    const key = lensKey(gap);
    const group = groups.get(key) ?? { gap, ids: [] };
    group.ids.push(...(filledBy.get(gap.id) ?? []));
    groups.set(key, group);
  }

  const count = groups.size;
  const c = Math.max(1280, 200 + columnStep * Math.max(0, count - 1)) / 2;
  const rfNodes: FocusFlowNode[] = [];
  const rfEdges: FocusFlowEdge[] = [];
  if (goal) {
    rfNodes.push({
      id: goal.id,
      type: 'goalNode',
      position: { x: c - 150, y: 30 },
      data: goal,
      draggable: true,
    });
  }

  const placed = new Set<string>();
  [...groups.values()].forEach(({ gap, ids }, gapIndex) => {
    const distinct = [...new Set(ids)];
    const learnedInGap = distinct.filter((id) => resources.get(id)?.learned === true).length;
    const totalInGap = distinct.length;
    const drawable = distinct
      .map((id) => resources.get(id))
      .filter((node): node is GapGraphNode => node !== undefined)
      .sort(
        (a, b) =>
          Number(b.learned === true) - Number(a.learned === true) ||
          (b.gapScore ?? 0) - (a.gapScore ?? 0),
      );
    const shown = drawable.slice(0, maxResourcesPerGap);
    const hidden = drawable.length - shown.length;
    const x = count <= 1 ? c - 65 : 35 + columnStep * gapIndex;
    const group: LensGroup = {
      ...gap,
      learnedInGap,
      totalInGap,
      gapCoverageRatio: totalInGap > 0 ? learnedInGap / totalInGap : 0,
      gapIndex,
      ...(hidden > 0 ? { hiddenResourceCount: hidden } : {}),
    };
    rfNodes.push({
      id: gap.id,
      type: 'gapNode',
      position: { x, y: gapY },
      data: group,
      draggable: true,
    });
    if (goal) {
      rfEdges.push({
        id: `e-goal-${gap.id}`,
        source: goal.id,
        target: gap.id,
        style: goalEdgeStyle,
        type: 'bezier',
      });
    }
    shown.forEach((resource, n) => {
      const id = placed.has(resource.id) ? `${resource.id}@${gap.id}` : resource.id;
      placed.add(resource.id);
      rfNodes.push({
        id,
        type: 'resourceNode',
        position: { x, y: firstResourceY + resourceStep * n },
        data: resource,
        draggable: true,
      });
      rfEdges.push({
        id: `e-${gap.id}-${resource.id}`,
        source: gap.id,
        target: id,
        style: resource.learned ? learnedEdgeStyle : openEdgeStyle,
        type: 'bezier',
      });
    });
  });
  return { rfNodes, rfEdges };
}
