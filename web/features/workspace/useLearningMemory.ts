import { useCallback, useEffect, useState } from 'react';
import { useAppDispatch, useAppSelector } from '../../data/hooks';
import { rateBranch, setBranchStatus } from '../../data/memory/branchLearning';
import { memoryThunks } from '../../data/memory/memoryThunks';
import { updateLearningStatus } from '../../data/memory/memorySlice';
import {
  LearningStatus,
  sectionKey,
  type InsightAnalysis,
  type Resource,
  type SignalUsefulness,
  type Space,
} from '../../data/records';
import { updateResourceLearningCount } from '../../data/spaces/spacesSlice';

export interface LearningMemoryInputs {
  space: Space | null;
  resource: Resource | null;
  analysis: InsightAnalysis | null;
  isPublic: boolean;
  /** Changes when a run has produced learning memory, which is then read again. */
  memoryRevision?: number;
}

/**
 * The learning memory of the open resource's branches and its learning
 * counts: the store changes first, the back end is told afterwards, and a
 * failed write is neither reported nor undone.
 */
export function useLearningMemory({
  space,
  resource,
  analysis,
  isPublic,
  memoryRevision = 0,
}: LearningMemoryInputs) {
  const dispatch = useAppDispatch();
  const postsBySection = useAppSelector((state) => state.memory.postsBySection);
  const [isMarkingAll, setIsMarkingAll] = useState(false);
  const [isRollingBack, setIsRollingBack] = useState(false);

  const spaceId = space?.id;
  const resourceId = resource?.id;
  const branches = analysis?.hierarchy?.branches;
  const total = Array.isArray(branches) ? branches.length : 0;
  const learned = resource?.learningCounts?.Learned ?? 0;
  const fresh = resource?.learningCounts?.New ?? 0;

  useEffect(() => {
    if (!spaceId || !resourceId || isPublic) return;
    dispatch(memoryThunks.getPostsBySpaceIdResourceId({ spaceId, resourceId })).catch(() => {});
  }, [dispatch, spaceId, resourceId, isPublic, memoryRevision]);

  useEffect(() => {
    if (!analysis || !resource) return;
    const counts = resource.learningCounts;
    if (!counts || counts.Learned !== 0 || counts.New !== 0) return;
    const n = analysis.hierarchy?.branches?.length ?? 0;
    if (n === 0) return;
    dispatch(
      updateResourceLearningCount({
        spaceId: space?.id ?? '',
        resourceId: resource.id,
        learningCounts: { Learned: 0, New: n },
      }),
    );
  }, [dispatch, analysis, resource, space]);

  const handleBranchSignalChange = useCallback(
    async (
      branchIndex: number,
      signalUsefulness: SignalUsefulness,
      memoryId: string,
      currentStatus: LearningStatus,
    ) => {
      if (!spaceId || !resourceId) return;
      const branch = { spaceId, resourceId, branchIndex, memoryId };
      await rateBranch(dispatch, branch, signalUsefulness, currentStatus);
    },
    [dispatch, spaceId, resourceId],
  );

  const handleBranchLearningToggle = useCallback(
    async (branchIndex: number, learningStatus: LearningStatus, memoryId: string) => {
      if (!spaceId || !resourceId) return;
      await setBranchStatus(
        dispatch,
        { spaceId, resourceId, branchIndex, memoryId },
        learningStatus,
      );
    },
    [dispatch, spaceId, resourceId],
  );

  const markAll = useCallback(
    async (target: LearningStatus) => {
      if (!spaceId || !resourceId || !resource || total === 0) return;
      const toLearned = target === LearningStatus.Learned;
      const chosen: { key: string; memoryId: string }[] = [];
      for (let i = 0; i < total; i++) {
        const section = postsBySection[sectionKey(i)];
        if (!section?.memoryId) continue;
        const isLearned = section.learningStatus === LearningStatus.Learned;
        if (toLearned ? !isLearned : isLearned)
          chosen.push({ key: sectionKey(i), memoryId: section.memoryId });
      }
      const k = chosen.length;
      if (k === 0) return;
      const setBusy = toLearned ? setIsMarkingAll : setIsRollingBack;
      setBusy(true);
      dispatch(
        updateResourceLearningCount({
          spaceId,
          resourceId,
          learningCounts: {
            ...(resource.learningCounts ?? {}),
            Learned: toLearned ? learned + k : Math.max(0, learned - k),
            New: toLearned ? Math.max(0, fresh - k) : fresh + k,
          },
        }),
      );
      for (const { key } of chosen)
        dispatch(updateLearningStatus({ sectionKey: key, learningStatus: target }));
      try {
        await Promise.all(
          chosen.map(({ memoryId }) =>
            dispatch(
              memoryThunks.updateLearningMemory({ memoryId, learningStatus: target }),
            ).unwrap(),
          ),
        );
      } catch {
        // The local changes stay.
      } finally {
        setBusy(false);
      }
    },
    [dispatch, spaceId, resourceId, resource, total, postsBySection, learned, fresh],
  );

  const markAllBranchesLearned = useCallback(() => markAll(LearningStatus.Learned), [markAll]);
  const markAllBranchesNew = useCallback(() => markAll(LearningStatus.New), [markAll]);

  return {
    postsBySection,
    total,
    learned,
    isMarkingAll,
    isRollingBack,
    handleBranchSignalChange,
    handleBranchLearningToggle,
    markAllBranchesLearned,
    markAllBranchesNew,
  };
}
