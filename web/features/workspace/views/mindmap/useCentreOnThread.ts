import type { Node, ReactFlowInstance } from '@xyflow/react';
import { useEffect, useLayoutEffect, useRef, type Dispatch, type SetStateAction } from 'react';
import { centerMapOnThreadEvent } from '../../workspaceEvents';
import { isPin } from './pins';

/** The nodes with the one of the given id selected and every other one not. */
export function selectOnly(nodes: Node[], nodeId: string | undefined): Node[] {
  return nodes.map((node) =>
    node.selected === (node.id === nodeId) ? node : { ...node, selected: node.id === nodeId },
  );
}

/**
 * Centres the canvas on the pin of a thread another panel asks for (by the
 * window event above), at the zoom shown, and selects that pin alone.
 */
export function useCentreOnThread(
  instance: ReactFlowInstance | null,
  nodes: Node[],
  setNodes: Dispatch<SetStateAction<Node[]>>,
): void {
  const latestNodes = useRef(nodes);
  useLayoutEffect(() => {
    latestNodes.current = nodes;
  });

  useEffect(() => {
    if (!instance) return;
    const centre = (event: Event) => {
      const threadId = (event as CustomEvent<{ threadId?: string } | null>).detail?.threadId;
      const pin = latestNodes.current.find((node) => node.id === threadId && isPin(node));
      if (!pin) return;
      void instance.setCenter(pin.position.x, pin.position.y, {
        zoom: instance.getZoom(),
        duration: 500,
      });
      setNodes((current) => selectOnly(current, threadId));
    };
    window.addEventListener(centerMapOnThreadEvent, centre);
    return () => window.removeEventListener(centerMapOnThreadEvent, centre);
  }, [instance, setNodes]);
}
