import { useEffect, useState } from 'react';
import { useSearchParams } from 'react-router';
import { useAppDispatch } from '../../data/hooks';
import { clearCurrentSpace } from '../../data/spaces/spacesSlice';
import { spaceThunks } from '../../data/spaces/spaceThunks';
import LinkOrganizerAssistant from './LinkOrganizerAssistant';

/**
 * The assistant as a page, in create mode, on the space named by the query's
 * `spaceId` when there is one.
 */
export default function CreateSpacePage() {
  const dispatch = useAppDispatch();
  const spaceId = useSearchParams()[0].get('spaceId') ?? undefined;
  const [created, setCreated] = useState(false);

  useEffect(() => {
    if (!spaceId) {
      dispatch(clearCurrentSpace());
      return;
    }
    dispatch(spaceThunks.getSpaceById({ spaceId }))
      .unwrap()
      .catch(() => dispatch(clearCurrentSpace()));
  }, [dispatch, spaceId]);

  // Once a space has been created the assistant is no longer shown, but it
  // stays mounted: its navigation to the new space follows shortly.
  return (
    <div className="step active" hidden={created}>
      <LinkOrganizerAssistant
        isCreateSpaceMode
        currentSpaceId={spaceId}
        onDiscover={() => setCreated(true)}
      />
    </div>
  );
}
