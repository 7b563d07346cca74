import type { Node, NodeMouseHandler, OnSelectionChangeFunc } from '@xyflow/react';
import { useCallback, useLayoutEffect, useRef } from 'react';
import type { SourceLocation } from '../../../../data/links/linkKinds';
import type { MapNodeData } from './layout';
import { isPin } from './pins';
import {
  clickedReferencePlace,
  selectedReferencePlace,
  type ReferencePlace,
} from './referencePlace';

function levelOf(node: Node): number | undefined {
  return isPin(node) ? undefined : (node.data as MapNodeData).level;
}

/**
 * A reference clicked or selected on the map hands the place it names to
 * the workspace: a time to the player, a page or a line to the document.
 */
export function useReferenceClicks(
  onTimestampChange: ((seconds: number) => void) | undefined,
  onPdfLocationChange: ((location: SourceLocation) => void) | undefined,
): { onSelectionChange: OnSelectionChangeFunc; onNodeClick: NodeMouseHandler } {
  const latest = useRef({ onTimestampChange, onPdfLocationChange });
  useLayoutEffect(() => {
    latest.current = { onTimestampChange, onPdfLocationChange };
  });

  const report = useCallback((place: ReferencePlace | null) => {
    if (!place) return;
    const { onTimestampChange: toTime, onPdfLocationChange: toPlace } = latest.current;
    if (place.kind === 'time') toTime?.(place.seconds);
    else toPlace?.(place.location);
  }, []);

  const onSelectionChange = useCallback<OnSelectionChangeFunc>(
    ({ nodes: selected }) => {
      for (const node of selected)
        if (levelOf(node) === 3) report(selectedReferencePlace((node.data as MapNodeData).label));
    },
    [report],
  );
  const onNodeClick = useCallback<NodeMouseHandler>(
    (_, node) => {
      if (levelOf(node) === 3) report(clickedReferencePlace((node.data as MapNodeData).label));
    },
    [report],
  );
  return { onSelectionChange, onNodeClick };
}
