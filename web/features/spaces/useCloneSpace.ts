import toast from 'react-hot-toast';
import { selectCurrentUser, useAppDispatch, useAppSelector } from '../../data/hooks';
import { spaceThunks } from '../../data/spaces/spaceThunks';
import { useNavigatingWriteControl } from '../../shared/hooks/useWriteControl';

/**
 * Copying a space into the signed-in user's account and opening the copy,
 * one copy per press: `cloning` holds until the copy's page is on its way.
 * `failureText` words a failed copy.
 */
export function useCloneSpace(
  spaceId: string | undefined,
  failureText: (error: unknown) => string,
) {
  const dispatch = useAppDispatch();
  const currentUser = useAppSelector(selectCurrentUser);
  const { busy: cloning, run } = useNavigatingWriteControl();

  /** `closeDialog` puts the question away as the copy starts. */
  const clone = (closeDialog: () => void) =>
    run(async (navigate) => {
      closeDialog();
      if (!spaceId || !currentUser?.id) {
        toast.error('Please log in to clone this space');
        return;
      }
      try {
        const copy = await dispatch(
          spaceThunks.cloneSpace({ spaceId, userId: currentUser.id }),
        ).unwrap();
        toast.success('Space cloned successfully!');
        navigate(`/open-space/${encodeURIComponent(copy.id)}`);
      } catch (error) {
        toast.error(failureText(error));
      }
    });

  return { cloning, clone };
}
