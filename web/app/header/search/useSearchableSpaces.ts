import { useEffect } from 'react';
import { selectSearchableSpaces } from '../../../data/spaces/spacesSlice';
import { spaceThunks } from '../../../data/spaces/spaceThunks';
import { useAppDispatch, useAppSelector } from '../../../data/hooks';

/** The spaces the header searches locally, fetched while the store holds none. */
export function useSearchableSpaces(userId: string | undefined) {
  const dispatch = useAppDispatch();
  const spaces = useAppSelector(selectSearchableSpaces);
  const count = spaces.length;
  useEffect(() => {
    if (userId && count === 0) {
      void dispatch(spaceThunks.getAllSearchableSpaces({ userId, viewMode: 'search' }));
    }
  }, [userId, count, dispatch]);
  return spaces;
}
