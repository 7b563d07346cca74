import type { OnNodeDrag } from '@xyflow/react';
import { useCallback, useRef, type RefObject } from 'react';
import { useAppDispatch } from '../../../../data/hooks';
import { threadThunks } from '../../../../data/threads/threadThunks';
import { isPin } from './pins';

/**
 * Whether a node is being dragged, and the drag's handlers: a pin dropped
 * somewhere saves its thread's new place.
 */
export function usePinDrag(): {
  dragging: RefObject<boolean>;
  onNodeDragStart: OnNodeDrag;
  onNodeDragStop: OnNodeDrag;
} {
  const dispatch = useAppDispatch();
  const dragging = useRef(false);
  const onNodeDragStart = useCallback<OnNodeDrag>(() => {
    dragging.current = true;
  }, []);
  const onNodeDragStop = useCallback<OnNodeDrag>(
    (_, node) => {
      dragging.current = false;
      if (!isPin(node)) return;
      void dispatch(
        threadThunks.updatedThreadPosition({
          threadId: node.id,
          positionX: node.position.x,
          positionY: node.position.y,
        }),
      );
    },
    [dispatch],
  );
  return { dragging, onNodeDragStart, onNodeDragStop };
}
