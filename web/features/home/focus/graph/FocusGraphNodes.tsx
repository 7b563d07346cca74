import { Position, type Node, type NodeProps } from '@xyflow/react';
import { memo, useContext, type MouseEvent } from 'react';
import type { GapGraphNode } from '../../../../data/focus/gapQueue';
import { getResourceTypeFromUrl } from '../../../../data/links/linkKinds';
import { getResourceTypeIcon } from '../../../../data/links/resourceTypeIcon';
import { FocusGraphContext } from './FocusGraphContext';
import type { LensGroup } from './layoutFocusGraph';

/**
 * The class by which the canvas leaves an element's presses to it (no drag
 * or pan starts there). The graph names its own, so that no other screen's
 * rules for the canvas package's default name reach its markup.
 */
export const noDragClass = 'fg-nodrag';

type GoalFlowNode = Node<GapGraphNode & Record<string, unknown>, 'goalNode'>;
type GapFlowNode = Node<LensGroup & Record<string, unknown>, 'gapNode'>;
type ResourceFlowNode = Node<GapGraphNode & Record<string, unknown>, 'resourceNode'>;

const handleStyle = { opacity: 0 };

/*
 * A box's invisible handle: the canvas's own handle markup, which the canvas
 * reads to anchor the links, without its machinery for drawing links by hand
 * (the boxes are never connected by hand, and a handle that cannot connect
 * takes no pointer events).
 */
function boxHandle(nodeId: string, type: 'source' | 'target', position: Position) {
  return (
    <div
      data-nodeid={nodeId}
      data-handlepos={position}
      data-id={`1-${nodeId}-null-${type}`}
      className={`react-flow__handle react-flow__handle-${position} ${noDragClass} nopan ${type} connectablestart connectableend`}
      style={handleStyle}
    />
  );
}

// A box draws its data alone: the canvas's other properties (its size, place
// and state) change when it is measured or moved, and need no new render.
const sameData = (before: { data: unknown }, after: { data: unknown }) =>
  before.data === after.data;

export const GoalNode = memo(function GoalNode({ id, data }: NodeProps<GoalFlowNode>) {
  const label = (data.label ?? '').trim();
  return (
    <div className="fg-node fg-node--goal">
      <span className="fg-node-goal-icon" aria-hidden="true">
        🎯
      </span>
      <div className="fg-node-goal-label">{label || 'Your focus'}</div>
      {boxHandle(id, 'source', Position.Bottom)}
    </div>
  );
}, sameData);

/** The box of one lens group, with its share of learned resources. */
export const GapNode = memo(function GapNode({ id, data }: NodeProps<GapFlowNode>) {
  const { onViewListForLens } = useContext(FocusGraphContext);
  const lens = (data.lens ?? '').trim();
  const name = lens || (data.summary ?? '').trim() || 'Uncategorized';
  const hidden = data.hiddenResourceCount ?? 0;
  const fill = Math.round(data.gapCoverageRatio * 100);
  const viewList = (event: MouseEvent) => {
    event.stopPropagation();
    onViewListForLens?.(lens);
  };
  return (
    <div className={`fg-node fg-node--gap fg-node--gap-v${data.gapIndex % 6}`}>
      {boxHandle(id, 'target', Position.Top)}
      <div className="fg-node-gap-lens">{name}</div>
      <div className="fg-node-gap-bar" aria-hidden="true">
        <div className="fg-node-gap-bar-fill" style={{ width: `${fill}%` }} />
      </div>
      <div className="fg-node-gap-stat">{`${data.learnedInGap}/${data.totalInGap}`}</div>
      {hidden > 0 && lens !== '' && onViewListForLens && (
        <button type="button" className={`fg-node-gap-view-list ${noDragClass}`} onClick={viewList}>
          {`View +${hidden} in list →`}
        </button>
      )}
      {boxHandle(id, 'source', Position.Bottom)}
    </div>
  );
}, sameData);

/** The kind a resource box shows: its link's, else its type's, in lower case. */
export function resourceNodeKind(node: Pick<GapGraphNode, 'link' | 'resourceType'>): string {
  if (node.link) return getResourceTypeFromUrl(node.link).toLowerCase();
  return (node.resourceType ?? '').toLowerCase();
}

export const FocusResourceNode = memo(function FocusResourceNode({
  id,
  data,
}: NodeProps<ResourceFlowNode>) {
  const title = data.title || 'Untitled';
  const total = data.situationTotalCount ?? 0;
  // The kind is read from the link once: the icon of a kind is the icon of its link.
  const kind = data.resourceType || data.link ? resourceNodeKind(data) : null;
  return (
    <div
      className={
        data.learned ? 'fg-node fg-node--resource fg-node--learned' : 'fg-node fg-node--resource'
      }
      title={data.title ?? ''}
    >
      {boxHandle(id, 'target', Position.Top)}
      <div className="fg-node-res-head">
        {kind !== null && (
          <span className={`fg-node-res-type-icon ${kind}`} aria-hidden="true">
            {getResourceTypeIcon(kind)}
          </span>
        )}
        <span className="fg-node-res-title">{title}</span>
      </div>
      <div className="fg-node-res-meta">
        {data.learned && <span className="fg-node-res-badge">✓</span>}
        {total > 0 && (
          <span className="fg-node-res-progress">{`${data.situationLearnedCount ?? 0}/${total}`}</span>
        )}
      </div>
    </div>
  );
}, sameData);

export const focusGraphNodeTypes = {
  goalNode: GoalNode,
  gapNode: GapNode,
  resourceNode: FocusResourceNode,
};
