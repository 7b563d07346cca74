import { useEffect, useRef, useState } from 'react';
import toast from 'react-hot-toast';
import { useAppDispatch } from '../../../data/hooks';
import { spaceThunks } from '../../../data/spaces/spaceThunks';

interface LearningPathOptions {
  spaceId: string;
  viewType: string;
  isPublic: boolean;
  hasLearningPath: boolean;
}

/**
 * The space's learning path: generated once on its own when its view is
 * shown on the owner's page and the space has none yet, and again on demand,
 * optionally for a topic. Both reload the space afterwards.
 */
export function useLearningPath({
  spaceId,
  viewType,
  isPublic,
  hasLearningPath,
}: LearningPathOptions) {
  const dispatch = useAppDispatch();
  const [isGeneratingPath, setIsGeneratingPath] = useState(false);
  const generatingPathRef = useRef(false);
  const mountedRef = useRef(true);
  useEffect(() => {
    mountedRef.current = true;
    return () => {
      mountedRef.current = false;
    };
  }, []);

  useEffect(() => {
    if (!spaceId || viewType !== 'learning-path' || isPublic || hasLearningPath) return;
    if (generatingPathRef.current) return;
    generatingPathRef.current = true;
    setIsGeneratingPath(true);
    (async () => {
      try {
        await dispatch(spaceThunks.generateLearningPath({ spaceId })).unwrap();
        await dispatch(spaceThunks.getSpaceById({ spaceId })).unwrap();
        toast.success('Learning path generated successfully!');
      } catch {
        toast.error('Failed to generate learning path. Please try again.');
      } finally {
        generatingPathRef.current = false;
        if (mountedRef.current) setIsGeneratingPath(false);
      }
    })();
  }, [dispatch, spaceId, viewType, isPublic, hasLearningPath]);

  const regenerate = async (topic?: string) => {
    if (!spaceId) return;
    setIsGeneratingPath(true);
    try {
      await dispatch(
        spaceThunks.generateLearningPath(topic ? { spaceId, masteryTopic: topic } : { spaceId }),
      ).unwrap();
      await dispatch(spaceThunks.getSpaceById({ spaceId })).unwrap();
      toast.success(
        topic
          ? `Custom learning path for "${topic}" generated successfully!`
          : 'Learning path regenerated successfully!',
      );
    } catch {
      toast.error('Failed to regenerate learning path. Please try again.');
    } finally {
      if (mountedRef.current) setIsGeneratingPath(false);
    }
  };

  return { isGeneratingPath, regenerate };
}
