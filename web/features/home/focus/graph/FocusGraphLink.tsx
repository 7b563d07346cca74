import { getBezierPath, Position, type EdgeProps } from '@xyflow/react';
import { memo } from 'react';

/*
 * A link of the graph: the canvas's own bezier curve, with the wider invisible
 * path that takes the pointer near it, drawn in one component instead of the
 * canvas's two layers per link. The graph's links carry no labels or markers.
 */
export const FocusGraphLink = memo(function FocusGraphLink({
  sourceX,
  sourceY,
  sourcePosition = Position.Bottom,
  targetX,
  targetY,
  targetPosition = Position.Top,
  style,
  interactionWidth = 20,
}: EdgeProps) {
  const [path] = getBezierPath({
    sourceX,
    sourceY,
    sourcePosition,
    targetX,
    targetY,
    targetPosition,
  });
  return (
    <>
      <path style={style} d={path} fill="none" className="react-flow__edge-path" />
      {interactionWidth ? (
        <path
          d={path}
          fill="none"
          strokeOpacity={0}
          strokeWidth={interactionWidth}
          className="react-flow__edge-interaction"
        />
      ) : null}
    </>
  );
});

/** The canvas's link kinds: the graph's "bezier" links. */
export const focusGraphEdgeTypes = { bezier: FocusGraphLink };
