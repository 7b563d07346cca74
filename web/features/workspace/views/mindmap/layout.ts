import { Position, type Edge, type Node, type NodeHandle } from '@xyflow/react';
import type { AnalysisHierarchy } from '../../../../data/records';

/** The kind of map an edit applies to, sent as `mapType`. */
export const MapType = {
  BreakDown: 'BreakDown',
  Glaxy: 'Glaxy',
  Flywheel: 'Flywheel',
} as const;
export type MapType = (typeof MapType)[keyof typeof MapType];

export interface MapNodeData extends Record<string, unknown> {
  label: string;
  interestType?: string;
  level: 1 | 2 | 3;
  color: string;
}

export type MapNode = Node<MapNodeData>;

export const columnX = { branch: 20, subbranch: 380, reference: 760 } as const;
const verticalGap = 10;
const firstY = 100;
const tagHeight = 28;
const branchColors = ['#ff69b4', '#90ee90', '#ba55d3', '#adff2f'] as const;
const referenceColor = '#ffffff';

/** The colour of the branch at a position, and of everything under it. */
export function branchColor(position: number): string {
  return branchColors[position % branchColors.length]!;
}

/** A node's height guessed from its text: 20 px for every 30 characters, plus 30. */
export function estimateNodeHeight(text: string): number {
  return 20 * Math.ceil(text.length / 30) + 30;
}

export const mapEdgeStyle = {
  strokeDasharray: '5 5',
  animation: 'dashedFlow 1s linear infinite',
  vectorEffect: 'non-scaling-stroke',
} as const;

/** The edge from a node's right handle to another's left handle. */
export function createMapEdge(source: string, target: string, type = 'smoothstep'): Edge {
  return {
    id: `e-${source}-${target}`,
    source,
    target,
    sourceHandle: 'right',
    targetHandle: 'left',
    type,
    style: mapEdgeStyle,
  };
}

function textOf(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function mapNode(id: string, x: number, y: number, className: string, data: MapNodeData): MapNode {
  return { id, position: { x, y }, draggable: true, className, data };
}

/**
 * The map's nodes and edges: branches in a first column, their sub-branches
 * in a second and the sub-branches' references in a third. Heights are
 * estimated from the texts, so the whole layout is one pass. Answers null
 * when the hierarchy holds no list of branches.
 */
export function buildMindMapLayout(
  hierarchy: AnalysisHierarchy | null | undefined,
): { nodes: MapNode[]; edges: Edge[] } | null {
  if (!hierarchy || !Array.isArray(hierarchy.branches)) return null;
  const nodes: MapNode[] = [];
  const edges: Edge[] = [];
  let y = firstY;
  hierarchy.branches.forEach((branch, b) => {
    const branchId = `branch-${b}`;
    const color = branchColor(b);
    nodes.push(
      mapNode(branchId, columnX.branch, y, 'branch-node', {
        label: `${b + 1}. ${textOf(branch?.name)}`,
        interestType: branch?.interest_type ?? undefined,
        level: 1,
        color,
      }),
    );
    let m = y;
    const subbranches = branch?.subbranches;
    if (Array.isArray(subbranches)) {
      subbranches.forEach((sub, s) => {
        const subId = `${branchId}-sub-${s}`;
        const name = textOf(sub?.name);
        nodes.push(
          mapNode(subId, columnX.subbranch, m, 'subbranch-node', {
            label: name,
            interestType: sub?.interest_type ?? undefined,
            level: 2,
            color,
          }),
        );
        edges.push(createMapEdge(branchId, subId));
        const g = estimateNodeHeight(name) + (sub?.interest_type ? tagHeight : 0);
        let h = m;
        const references = sub?.references;
        if (Array.isArray(references)) {
          references.forEach((reference, r) => {
            const text = textOf(reference);
            const l = estimateNodeHeight(text);
            let refY: number;
            if (references.length === 1) {
              refY = m + g / 2 - l / 2 + 22;
              h = m + l + verticalGap;
            } else {
              refY = h;
              h += l + verticalGap;
            }
            const refId = `${subId}-ref-${r}`;
            nodes.push(
              mapNode(refId, columnX.reference, refY, 'reference-node', {
                label: text,
                interestType: 'reference',
                level: 3,
                color: referenceColor,
              }),
            );
            edges.push(createMapEdge(subId, refId));
          });
        }
        m = Math.max(h, m + 1.5 * g + verticalGap);
      });
    }
    y = m;
  });
  return { nodes, edges };
}

/** A box on the canvas, in canvas units. */
export interface CanvasRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** How far around the view a node is still drawn and measured with the first frame. */
const viewMargin = 200;
const handleSize = 6;
const handleInset = 4;

/** A node's box before it is measured: its column's width and the height its text suggests. */
export function estimatedSize(data: MapNodeData): { width: number; height: number } {
  const tag = data.interestType && data.level !== 3 ? tagHeight : 0;
  return {
    width: data.level === 3 ? 400 : 300,
    height: estimateNodeHeight(data.label) + tag,
  };
}

/**
 * The nodes with the ones outside the view (and its margin) given an
 * estimated box and handles. The canvas draws every node it has no handles
 * for, only to measure it, before it leaves out the ones outside the view; a
 * node with an estimated box is drawn only once it comes into view, and is
 * measured then. Without a view (a canvas with no size yet) every node is
 * drawn and measured as usual.
 */
export function estimateNodesOutside(nodes: MapNode[], view: CanvasRect | null): MapNode[] {
  if (!view || view.width <= 0 || view.height <= 0) return nodes;
  const left = view.x - viewMargin;
  const top = view.y - viewMargin;
  const right = view.x + view.width + viewMargin;
  const bottom = view.y + view.height + viewMargin;
  return nodes.map((node) => {
    const { width, height } = estimatedSize(node.data);
    const { x, y } = node.position;
    if (x < right && x + width > left && y < bottom && y + height > top) return node;
    const handle = { y: height / 2 - handleSize / 2, width: handleSize, height: handleSize };
    const handles: NodeHandle[] = [];
    if (node.data.level !== 1)
      handles.push({
        ...handle,
        id: 'left',
        type: 'target',
        position: Position.Left,
        x: -handleInset - handleSize / 2,
      });
    if (node.data.level !== 3)
      handles.push({
        ...handle,
        id: 'right',
        type: 'source',
        position: Position.Right,
        x: width + handleInset - handleSize / 2,
      });
    return { ...node, initialWidth: width, initialHeight: height, handles };
  });
}

/** The node without its estimated box, once the canvas has measured it. */
export function withoutEstimate(node: Node): Node {
  if (!node.handles || node.measured?.width === undefined) return node;
  const { handles: _handles, initialWidth: _width, initialHeight: _height, ...measured } = node;
  return measured;
}
