import { useCallback } from 'react';
import { useAppDispatch } from '../../../../data/hooks';
import { rateBranch, setBranchStatus } from '../../../../data/memory/branchLearning';
import type {
  LearningToggleHandler,
  SignalChangeHandler,
} from '../highlights/BranchLearningActions';

/**
 * The exercises' own learning handlers. Without the space or the resource id
 * they still change the memory and write it, but leave the counts alone.
 */
export function useExerciseLearning(spaceId: string, resourceId: string) {
  const dispatch = useAppDispatch();

  const onSignalStrengthChange = useCallback<SignalChangeHandler>(
    (branchIndex, usefulness, memoryId, status) =>
      void rateBranch(dispatch, { spaceId, resourceId, branchIndex, memoryId }, usefulness, status),
    [dispatch, spaceId, resourceId],
  );

  const onToggleLearningStatus = useCallback<LearningToggleHandler>(
    (branchIndex, status, memoryId) =>
      void setBranchStatus(dispatch, { spaceId, resourceId, branchIndex, memoryId }, status),
    [dispatch, spaceId, resourceId],
  );

  return { onSignalStrengthChange, onToggleLearningStatus };
}
