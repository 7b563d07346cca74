import type { ThunkDispatch, UnknownAction } from '@reduxjs/toolkit';
import { LearningStatus, sectionKey, type SignalUsefulness } from '../records';
import { updateResourceLearningCount } from '../spaces/spacesSlice';
import { updateLearningStatus, updateSignalUsefulness } from './memorySlice';
import { memoryThunks } from './memoryThunks';

type Dispatch = ThunkDispatch<unknown, unknown, UnknownAction>;

/** The branch a learning change is about, and the resource whose counts follow it. */
export interface BranchOfResource {
  spaceId: string;
  resourceId: string;
  branchIndex: number;
  /** The branch's memory record on the back end. */
  memoryId: string;
}

const countsKnown = ({ spaceId, resourceId }: BranchOfResource) =>
  spaceId !== '' && resourceId !== '';

/**
 * Rates a branch, which marks it learned: the memory section (marked dirty)
 * and, when the branch was not learned yet and the ids are known, the
 * resource's counts change at once; then the memory record is written. The
 * write's outcome is not looked at: a failure is neither reported nor undone.
 */
export async function rateBranch(
  dispatch: Dispatch,
  branch: BranchOfResource,
  signalUsefulness: SignalUsefulness,
  currentStatus: LearningStatus,
): Promise<void> {
  dispatch(
    updateSignalUsefulness({
      sectionKey: sectionKey(branch.branchIndex),
      signalUsefulness,
      learningStatus: LearningStatus.Learned,
    }),
  );
  if (countsKnown(branch) && currentStatus !== LearningStatus.Learned) {
    dispatch(
      updateResourceLearningCount({
        spaceId: branch.spaceId,
        resourceId: branch.resourceId,
        learningStatus: LearningStatus.Learned,
      }),
    );
  }
  await dispatch(
    memoryThunks.updateLearningMemory({
      memoryId: branch.memoryId,
      signalUsefulness,
      learningStatus: LearningStatus.Learned,
    }),
  );
}

/** Marks a branch learned or new, in the same order and with the same silence as `rateBranch`. */
export async function setBranchStatus(
  dispatch: Dispatch,
  branch: BranchOfResource,
  learningStatus: LearningStatus,
): Promise<void> {
  dispatch(updateLearningStatus({ sectionKey: sectionKey(branch.branchIndex), learningStatus }));
  if (countsKnown(branch)) {
    dispatch(
      updateResourceLearningCount({
        spaceId: branch.spaceId,
        resourceId: branch.resourceId,
        learningStatus,
      }),
    );
  }
  await dispatch(memoryThunks.updateLearningMemory({ memoryId: branch.memoryId, learningStatus }));
}
