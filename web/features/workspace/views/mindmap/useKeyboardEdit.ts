import type { Node } from '@xyflow/react';
import { useState, type KeyboardEvent } from 'react';
import type { MindMapContextValue } from './mindMapContext';
import { isPin } from './pins';

/**
 * Enter or F2 on a focused node of the analysis asks that node to open its
 * editor; answers the latest such request and the canvas's key handler.
 */
export function useKeyboardEdit(nodes: Node[]): {
  editRequest: MindMapContextValue['editRequest'];
  onCanvasKeyDown: (event: KeyboardEvent<HTMLDivElement>) => void;
} {
  const [editRequest, setEditRequest] = useState<MindMapContextValue['editRequest']>(null);
  const onCanvasKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'Enter' && event.key !== 'F2') return;
    const target = event.target as HTMLElement;
    if (!target.classList.contains('react-flow__node')) return;
    const nodeId = target.getAttribute('data-id');
    const node = nodes.find((candidate) => candidate.id === nodeId);
    if (!node || isPin(node)) return;
    event.preventDefault();
    setEditRequest((last) => ({ nodeId: node.id, count: (last?.count ?? 0) + 1 }));
  };
  return { editRequest, onCanvasKeyDown };
}
