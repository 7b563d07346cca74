import type { Node } from '@xyflow/react';
import { useEffect, type Dispatch, type RefObject, type SetStateAction } from 'react';
import { useAppDispatch, useAppSelector } from '../../../../data/hooks';
import type { Thread } from '../../../../data/threads/threadRecords';
import {
  clearNewlyCreatedThread,
  clearThreads,
  selectNewlyCreatedThread,
} from '../../../../data/threads/threadsSlice';
import { threadThunks } from '../../../../data/threads/threadThunks';
import { placePins, type PinOperations } from './pins';

export interface ThreadListInput {
  currentResourceId: string;
  isPublic: boolean;
  threads: Thread[];
  operations: PinOperations;
  dragging: RefObject<boolean>;
  setNodes: Dispatch<SetStateAction<Node[]>>;
}

/**
 * The resource's comment threads, loaded into the store while the map is
 * shown (never on a public page) and emptied when it goes, with their pins
 * laid over the map whenever the list changes.
 */
export function useThreadList({
  currentResourceId,
  isPublic,
  threads,
  operations,
  dragging,
  setNodes,
}: ThreadListInput): void {
  const dispatch = useAppDispatch();
  const newlyCreatedThread = useAppSelector(selectNewlyCreatedThread);

  // A list that answers after the map went away or moved on is dropped.
  useEffect(() => {
    if (!currentResourceId || isPublic) return;
    const loading = dispatch(threadThunks.getThreadsByResource(currentResourceId));
    return () => loading.abort();
  }, [currentResourceId, isPublic, dispatch]);

  useEffect(
    () => () => {
      dispatch(clearThreads());
    },
    [dispatch],
  );

  useEffect(() => {
    setNodes((current) => placePins(current, threads, isPublic, dragging.current, operations));
  }, [threads, isPublic, operations, dragging, setNodes]);

  useEffect(() => {
    dispatch(clearNewlyCreatedThread());
  }, [newlyCreatedThread, dispatch]);
}
