import { useCallback, useEffect, useRef } from 'react';
import toast from 'react-hot-toast';
import { useNavigate } from 'react-router';
import { useAppDispatch } from '../../../data/hooks';
import type { Space } from '../../../data/records';
import { spaceThunks } from '../../../data/spaces/spaceThunks';
import { setCurrentSpace } from '../../../data/spaces/spacesSlice';

/** Opening, renaming and deleting one of the spaces that the caller shows. */
export function useSpaceActions(spaces: readonly Space[]) {
  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  // The handlers read the latest list, so that they stay the same while it changes.
  const listed = useRef(spaces);
  useEffect(() => {
    listed.current = spaces;
  }, [spaces]);

  const handleOpenSpace = useCallback(
    (spaceId: string) => {
      const space = listed.current.find((entry) => entry.id === spaceId);
      if (!space) return;
      dispatch(setCurrentSpace(space));
      void navigate(`/open-space/${encodeURIComponent(spaceId)}`);
    },
    [dispatch, navigate],
  );

  const handleRenameSpace = useCallback(
    async (spaceId: string, title: string) => {
      try {
        await dispatch(spaceThunks.updateSpace({ spaceId, data: { title } })).unwrap();
        toast.success('Rename space title successfully!');
      } catch {
        toast.error('Failed to rename space. Please try again.');
      }
    },
    [dispatch],
  );

  const handleDeleteSpace = useCallback(
    async (spaceId: string) => {
      try {
        await dispatch(spaceThunks.deleteSpace({ spaceId })).unwrap();
        toast.success('Delete space successfully!');
      } catch {
        toast.error('Failed to delete space. Please try again.');
      }
    },
    [dispatch],
  );

  return { handleOpenSpace, handleRenameSpace, handleDeleteSpace };
}
