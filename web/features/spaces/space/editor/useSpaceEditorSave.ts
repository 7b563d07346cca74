import type { FormEvent } from 'react';
import toast from 'react-hot-toast';
import { useAppDispatch } from '../../../../data/hooks';
import { useNavigatingWriteControl } from '../../../../shared/hooks/useWriteControl';
import type { Space } from '../../../../data/records';
import { spaceThunks } from '../../../../data/spaces/spaceThunks';
import type { LinkRow } from './linkRows';
import { planSave } from './savePlan';

/**
 * Saving the edited space (then opening it and handing its links to
 * `onDiscover`) and deleting it (then going home); each says how it went.
 * One at a time: `busy` holds from a press until its write has ended and
 * the page it opens has come.
 */
export function useSpaceEditorSave(
  userSpace: Space,
  title: string,
  rows: LinkRow[],
  onDiscover: (links: string[]) => void,
) {
  const dispatch = useAppDispatch();
  const { busy, run } = useNavigatingWriteControl();

  const save = (event: FormEvent) => {
    event.preventDefault();
    void run((navigate) => saveAndOpen(navigate));
  };

  const saveAndOpen = async (navigate: (to: string) => void) => {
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

  const deleteSpace = () =>
    void run(async (navigate) => {
      try {
        await dispatch(spaceThunks.deleteSpace({ spaceId: userSpace.id })).unwrap();
        toast.success('Space deleted successfully!');
        navigate('/');
      } catch {
        toast.error('Failed to delete space. Please try again.');
      }
    });

  return { save, deleteSpace, busy };
}
