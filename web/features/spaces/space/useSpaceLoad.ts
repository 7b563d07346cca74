import { useEffect, useRef, useState, type RefObject } from 'react';
import toast from 'react-hot-toast';
import { useAppDispatch } from '../../../data/hooks';
import { spaceThunks } from '../../../data/spaces/spaceThunks';
import { nextHeldToken, queryToken, type HeldToken } from './spacePaths';

/**
 * Loads the space of the address, with the token the query holds at that
 * moment, once per space shown; says whether it is loading.
 */
export function useSpaceLoad(spaceId: string, search: string, mounted: RefObject<boolean>) {
  const dispatch = useAppDispatch();
  const [isLoading, setIsLoading] = useState(false);
  const loadingSpaceIdRef = useRef('');
  useEffect(() => {
    if (!spaceId || loadingSpaceIdRef.current === spaceId) return;
    loadingSpaceIdRef.current = spaceId;
    setIsLoading(true);
    const token = queryToken(search);
    dispatch(spaceThunks.getSpaceById(token ? { spaceId, token } : { spaceId }))
      .unwrap()
      .catch(() => {
        if (mounted.current) toast.error('Failed to load space');
      })
      .finally(() => {
        if (loadingSpaceIdRef.current !== spaceId) return;
        loadingSpaceIdRef.current = '';
        if (mounted.current) setIsLoading(false);
      });
  }, [dispatch, spaceId, search, mounted]);
  return isLoading;
}

/** The share token: taken from the query, kept while the space stays. */
export function useShareToken(spaceId: string, search: string): string | undefined {
  const [held, setHeld] = useState<HeldToken>(() => ({ spaceId, token: queryToken(search) }));
  const next = nextHeldToken(held, spaceId, search);
  if (next !== held) setHeld(next);
  return next.token;
}
