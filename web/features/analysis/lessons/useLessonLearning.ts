import { useCallback } from 'react';
import { useAppDispatch } from '../../../app/hooks';
import { updateLearningStatus, updateSignalUsefulness } from '../../../data/memory/memorySlice';
import { memoryThunks } from '../../../data/memory/memoryThunks';
import { sectionKey, LearningStatus } from '../../../data/records';
import { updateResourceLearningCount } from '../../../data/spaces/spacesSlice';
import type {
  LearningToggleHandler,
  SignalChangeHandler,
} from '../highlights/BranchLearningActions';

/**
 * The lessons' own learning handlers: the memory section and the resource's
 * counts change at once, then the branch's memory record is written; a
 * failed write is neither reported nor undone.
 */
export function useLessonLearning(spaceId: string, resourceId: string) {
  const dispatch = useAppDispatch();
  const countsKnown = spaceId !== '' && resourceId !== '';

  const onSignalStrengthChange = useCallback<SignalChangeHandler>(
    async (branchIndex, usefulness, memoryId, status) => {
      dispatch(
        updateSignalUsefulness({
          sectionKey: sectionKey(branchIndex),
          signalUsefulness: usefulness,
          learningStatus: LearningStatus.Learned,
        }),
      );
      if (countsKnown && status !== LearningStatus.Learned)
        dispatch(
          updateResourceLearningCount({
            spaceId,
            resourceId,
            learningStatus: LearningStatus.Learned,
          }),
        );
      await dispatch(
        memoryThunks.updateLearningMemory({
          memoryId,
          signalUsefulness: usefulness,
          learningStatus: LearningStatus.Learned,
        }),
      );
    },
    [dispatch, countsKnown, spaceId, resourceId],
  );

  const onToggleLearningStatus = useCallback<LearningToggleHandler>(
    async (branchIndex, status, memoryId) => {
      dispatch(
        updateLearningStatus({ sectionKey: sectionKey(branchIndex), learningStatus: status }),
      );
      if (countsKnown)
        dispatch(updateResourceLearningCount({ spaceId, resourceId, learningStatus: status }));
      await dispatch(memoryThunks.updateLearningMemory({ memoryId, learningStatus: status }));
    },
    [dispatch, countsKnown, spaceId, resourceId],
  );

  return { onSignalStrengthChange, onToggleLearningStatus };
}
