import type { Node } from '@xyflow/react';
import { useMemo, type Dispatch, type RefObject, type SetStateAction } from 'react';
import { useAppDispatch } from '../../../../data/hooks';
import { setloadingStatus } from '../../../../data/threads/threadsSlice';
import { threadThunks } from '../../../../data/threads/threadThunks';
import type { PinOperations } from './pins';

/**
 * The thread operations every pin is handed. A comment's change ends the
 * store's busy state however it went; a deleted thread's pin leaves the map.
 */
export function usePinOperations(
  setNodes: Dispatch<SetStateAction<Node[]>>,
  mounted: RefObject<boolean>,
): PinOperations {
  const dispatch = useAppDispatch();
  return useMemo<PinOperations>(() => {
    const settle = async (operation: Promise<unknown>) => {
      try {
        await operation;
      } catch {
        // The store keeps the failure; the map shows nothing of it.
      } finally {
        dispatch(setloadingStatus(false));
      }
    };
    return {
      onAddComment: (threadId, comment, createdBy) =>
        settle(dispatch(threadThunks.addComment({ threadId, comment, createdBy })).unwrap()),
      onEditComment: (commentId, comment) =>
        settle(dispatch(threadThunks.editComment({ commentId, comment })).unwrap()),
      onDeleteComment: (commentId) =>
        settle(dispatch(threadThunks.deleteComment(commentId)).unwrap()),
      onDelete: (threadId) => {
        void dispatch(threadThunks.deleteThread(threadId)).then(() => {
          if (mounted.current)
            setNodes((current) => current.filter((node) => node.id !== threadId));
        });
      },
    };
  }, [dispatch, setNodes, mounted]);
}
