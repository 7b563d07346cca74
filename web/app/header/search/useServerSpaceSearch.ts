import { useEffect, useMemo, useRef, useState } from 'react';
import { useStore } from 'react-redux';
import { spaceThunks } from '../../../data/spaces/spaceThunks';
import { useAppDispatch } from '../../../data/hooks';
import type { AppStore } from '../../store';
import { serverHitsToOptions, type SpaceSearchOption } from './searchOptions';
import { spaceIcon } from './spaceIcon';

const useAppStore = useStore.withTypes<AppStore>();

export const searchPauseMs = 500;
export const shortestSearchedText = 3;

type SearchRequest = ReturnType<ReturnType<typeof spaceThunks.searchSpaces>>;

/**
 * What the server adds to the local matches for the text in the search box:
 * one request per 500 ms pause in typing, none for two characters or fewer.
 * Only the latest request may write its hits or clear the loading flag: a
 * newer request, a short text or leaving aborts the one in flight, and a
 * reply whose text is no longer in the box is dropped as well.
 */
export function useServerSpaceSearch(
  text: string,
  userId: string | undefined,
  local: SpaceSearchOption[],
): { results: SpaceSearchOption[]; isLoading: boolean } {
  const dispatch = useAppDispatch();
  const store = useAppStore();
  const inFlight = useRef<SearchRequest | null>(null);
  const [isLoading, setLoading] = useState(false);
  // A fresh key on every change, so results of an earlier run vanish at once.
  const runKey = useMemo(() => ({ text, userId, local }), [text, userId, local]);
  const [stored, setStored] = useState<{ key: object; options: SpaceSearchOption[] } | null>(null);

  useEffect(() => () => inFlight.current?.abort(), []);

  useEffect(() => {
    const timer = setTimeout(() => {
      inFlight.current?.abort();
      inFlight.current = null;
      if (text.length < shortestSearchedText || !userId) {
        setStored(null);
        setLoading(false);
        return;
      }
      const request = dispatch(spaceThunks.searchSpaces({ userId, query: text }));
      inFlight.current = request;
      setLoading(true);
      void (async () => {
        try {
          const reply = await request.unwrap();
          if (store.getState().spaces.searchQuery !== text || !Array.isArray(reply?.data)) return;
          const options = serverHitsToOptions(reply.data, local).map((option) => ({
            ...option,
            icon: spaceIcon,
          }));
          setStored({ key: runKey, options });
        } catch {
          // A failed or aborted search adds nothing to the list.
        } finally {
          if (inFlight.current === request) {
            inFlight.current = null;
            setLoading(false);
          }
        }
      })();
    }, searchPauseMs);
    return () => clearTimeout(timer);
  }, [runKey, text, userId, local, dispatch, store]);

  const results = stored && stored.key === runKey ? stored.options : noResults;
  return { results, isLoading };
}

const noResults: SpaceSearchOption[] = [];
