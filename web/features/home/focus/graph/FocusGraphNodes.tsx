import { Handle, Position, type Node, type NodeProps } from '@xyflow/react';
import { memo, useContext, type MouseEvent } from 'react';
import type { GapGraphNode } from '../../../../data/focus/gapQueue';
import { getResourceTypeFromUrl } from '../../../../data/links/linkKinds';
import { getResourceTypeIcon } from '../../../../data/links/resourceTypeIcon';
import { FocusGraphContext } from './FocusGraphContext';
import type { LensGroup } from './layoutFocusGraph';

type GoalFlowNode = Node<GapGraphNode & Record<string, unknown>, 'goalNode'>;
type GapFlowNode = Node<LensGroup & Record<string, unknown>, 'gapNode'>;
type ResourceFlowNode = Node<GapGraphNode & Record<string, unknown>, 'resourceNode'>;

const handleStyle = { opacity: 0 };

export const GoalNode = memo(function GoalNode({ data }: NodeProps<GoalFlowNode>) {
  const label = (data.label ?? '').trim();
  return (
    <div className="fg-node fg-node--goal">
      <span className="fg-node-goal-icon" aria-hidden="true">
        🎯
      </span>
      <div className="fg-node-goal-label">{label || 'Your focus'}</div>
      <Handle type="source" position={Position.Bottom} style={handleStyle} isConnectable={false} />
    </div>
  );
});

/** The box of one lens group, with its share of learned resources. */
export const GapNode = memo(function GapNode({ data }: NodeProps<GapFlowNode>) {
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
      <Handle type="target" position={Position.Top} style={handleStyle} isConnectable={false} />
      <div className="fg-node-gap-lens">{name}</div>
      <div className="fg-node-gap-bar" aria-hidden="true">
        <div className="fg-node-gap-bar-fill" style={{ width: `${fill}%` }} />
      </div>
      <div className="fg-node-gap-stat">
        {data.learnedInGap}/{data.totalInGap}
      </div>
      {hidden > 0 && lens !== '' && onViewListForLens && (
        <button type="button" className="fg-node-gap-view-list nodrag" onClick={viewList}>
          View +{hidden} in list →
        </button>
      )}
      <Handle type="source" position={Position.Bottom} style={handleStyle} isConnectable={false} />
    </div>
  );
});

/** The kind a resource box shows: its link's, else its type's, in lower case. */
export function resourceNodeKind(node: Pick<GapGraphNode, 'link' | 'resourceType'>): string {
  if (node.link) return getResourceTypeFromUrl(node.link).toLowerCase();
  return (node.resourceType ?? '').toLowerCase();
}

export const FocusResourceNode = memo(function FocusResourceNode({
  data,
}: NodeProps<ResourceFlowNode>) {
  const title = data.title || 'Untitled';
  const total = data.situationTotalCount ?? 0;
  const classes = ['fg-node', 'fg-node--resource'];
  if (data.learned) classes.push('fg-node--learned');
  return (
    <div className={classes.join(' ')} title={data.title ?? ''}>
      <Handle type="target" position={Position.Top} style={handleStyle} isConnectable={false} />
      <div className="fg-node-res-head">
        {(data.resourceType || data.link) && (
          <span className={`fg-node-res-type-icon ${resourceNodeKind(data)}`} aria-hidden="true">
            {getResourceTypeIcon(data.resourceType, data.link)}
          </span>
        )}
        <span className="fg-node-res-title">{title}</span>
      </div>
      <div className="fg-node-res-meta">
        {data.learned && <span className="fg-node-res-badge">✓</span>}
        {total > 0 && (
          <span className="fg-node-res-progress">
            {data.situationLearnedCount ?? 0}/{total}
          </span>
        )}
      </div>
    </div>
  );
});

export const focusGraphNodeTypes = {
  goalNode: GoalNode,
  gapNode: GapNode,
  resourceNode: FocusResourceNode,
};
