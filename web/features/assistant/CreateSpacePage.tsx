import { useEffect, useState } from 'react';
import { useSearchParams } from 'react-router';
import { useAppDispatch } from '../../data/hooks';
import { clearCurrentSpace } from '../../data/spaces/spacesSlice';
import { spaceThunks } from '../../data/spaces/spaceThunks';
import LinkOrganizerAssistant from './LinkOrganizerAssistant';

/**
 * The assistant as a page, in create mode, on the space named by the query's
 * `spaceId` when there is one. With a space requested, the assistant starts
 * once that space has loaded (or failed to), so that it opens on the space
 * rather than greeting for a new one.
 */
export default function CreateSpacePage() {
  const dispatch = useAppDispatch();
  const spaceId = useSearchParams()[0].get('spaceId') ?? undefined;
  const [created, setCreated] = useState(false);
  // The requested space whose loading has ended.
  const [settled, setSettled] = useState<string | undefined>();

  useEffect(() => {
    if (!spaceId) {
      dispatch(clearCurrentSpace());
      return;
    }
    let shown = true;
    dispatch(spaceThunks.getSpaceById({ spaceId }))
      .unwrap()
      .catch(() => dispatch(clearCurrentSpace()))
      .finally(() => {
        if (shown) setSettled(spaceId);
      });
    return () => {
      shown = false;
    };
  }, [dispatch, spaceId]);

  // Once a space has been created the assistant is no longer shown, but it
  // stays mounted: its navigation to the new space follows shortly.
  return (
    <div className="step active" hidden={created}>
      {(spaceId === undefined || settled === spaceId) && (
        <LinkOrganizerAssistant
          isCreateSpaceMode
          currentSpaceId={spaceId}
          onDiscover={() => setCreated(true)}
        />
      )}
    </div>
  );
}
