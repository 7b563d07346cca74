import { Position, type Node, type NodeHandle } from '@xyflow/react';
import type { FocusFlowNode, FocusGraphNodeType } from './layoutFocusGraph';

/*
 * The canvas draws every box it has not measured yet, in view or not, and
 * fits the view only once all are measured: with a few hundred boxes that
 * first pass costs more than the boxes in view. Each box is therefore given
 * the size its style draws it at (a fixed width; the height of a one-line
 * title) and the handles that size puts at its top and bottom middle. The
 * canvas then culls and fits from the first render; a box it draws is
 * measured as usual, and its measured size and handles replace the estimate.
 */

interface Estimate {
  width: number;
  height: number;
  target: boolean;
  source: boolean;
}

const estimates: Record<FocusGraphNodeType, Estimate> = {
  goalNode: { width: 300, height: 106, target: false, source: true },
  gapNode: { width: 130, height: 64, target: true, source: true },
  resourceNode: { width: 130, height: 64, target: true, source: false },
};

// A handle is an 8 px dot centred on the box's edge.
const handleSize = 8;

function estimatedHandles({ width, height, target, source }: Estimate): NodeHandle[] {
  const x = width / 2 - handleSize / 2;
  const handles: NodeHandle[] = [];
  const dot = { x, width: handleSize, height: handleSize, id: null };
  if (target) handles.push({ ...dot, y: -handleSize / 2, type: 'target', position: Position.Top });
  if (source)
    handles.push({ ...dot, y: height - handleSize / 2, type: 'source', position: Position.Bottom });
  return handles;
}

/**
 * The laid-out boxes with their sizes: the one already measured for a box of
 * the same id in `drawn`, else the estimate with its handles.
 */
export function presizeFocusGraph(laidOut: readonly FocusFlowNode[], drawn: readonly Node[] = []) {
  const measured = new Map<string, Node['measured']>();
  for (const node of drawn)
    if (!node.handles && node.measured) measured.set(node.id, node.measured);
  return laidOut.map((node): Node => {
    const known = measured.get(node.id);
    if (known) return { ...(node as unknown as Node), measured: known };
    const estimate = estimates[node.type];
    return {
      ...(node as unknown as Node),
      measured: { width: estimate.width, height: estimate.height },
      handles: estimatedHandles(estimate),
    };
  });
}

/** `nodes` with the estimated handles dropped from the boxes in `ids`, now measured. */
export function forgetEstimates(nodes: Node[], ids: ReadonlySet<string>): Node[] {
  if (ids.size === 0) return nodes;
  let changed = false;
  const next = nodes.map((node) => {
    if (!ids.has(node.id) || !node.handles) return node;
    changed = true;
    const { handles: _estimated, ...rest } = node;
    return rest;
  });
  return changed ? next : nodes;
}
