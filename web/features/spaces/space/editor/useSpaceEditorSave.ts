import type { FormEvent } from 'react';
import toast from 'react-hot-toast';
import { useNavigate } from 'react-router';
import { useAppDispatch } from '../../../../data/hooks';
import type { Space } from '../../../../data/records';
import { spaceThunks } from '../../../../data/spaces/spaceThunks';
import type { LinkRow } from './linkRows';
import { planSave } from './savePlan';

/**
 * Saving the edited space (then opening it and handing its links to
 * `onDiscover`) and deleting it (then going home); each says how it went.
 */
export function useSpaceEditorSave(
  userSpace: Space,
  title: string,
  rows: LinkRow[],
  onDiscover: (links: string[]) => void,
) {
  const dispatch = useAppDispatch();
  const navigate = useNavigate();

  const save = async (event: FormEvent) => {
    event.preventDefault();
    const plan = planSave(userSpace, title, rows);
    if ('refusal' in plan) {
      toast.error(plan.refusal);
      return;
    }
    // Each save names the revision it was made on, so the back end refuses it once the
    // space has changed elsewhere instead of dropping the links added there.
    let revision = userSpace.revision;
    try {
      for (const data of plan.requests) {
        const saved = await dispatch(
          spaceThunks.updateSpace({
            spaceId: userSpace.id,
            data: revision === undefined ? data : { ...data, revision },
          }),
        ).unwrap();
        revision = saved?.revision;
      }
      toast.success('Update space successfully!');
      onDiscover(plan.urls);
      navigate(`/open-space/${encodeURIComponent(userSpace.id)}`);
    } catch (error) {
      // A refused stale save keeps the edits and says why; reloading shows the latest links.
      toast.error(
        typeof error === 'string' ? error : 'Failed to add links to space. Please try again.',
      );
    }
  };

  const deleteSpace = async () => {
    try {
      await dispatch(spaceThunks.deleteSpace({ spaceId: userSpace.id })).unwrap();
      toast.success('Space deleted successfully!');
      navigate('/');
    } catch {
      toast.error('Failed to delete space. Please try again.');
    }
  };

  return { save, deleteSpace };
}
