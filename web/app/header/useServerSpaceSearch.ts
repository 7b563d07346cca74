import { useEffect, useMemo, useRef, useState } from 'react';
import { useStore } from 'react-redux';
import { spaceThunks } from '../../data/spaces/spaceThunks';
import { useAppDispatch } from '../hooks';
import type { AppStore } from '../store';
import { serverHitsToOptions, type SpaceSearchOption } from './searchOptions';
import { spaceIcon } from './spaceIcon';

const useAppStore = useStore.withTypes<AppStore>();

export const searchPauseMs = 500;
export const shortestSearchedText = 3;

/**
 * What the server adds to the local matches for the text in the search box:
 * one request per 500 ms pause in typing, none for two characters or fewer.
 * Only the latest request may write its hits or clear the loading flag; a
 * reply whose text is no longer in the box is dropped as well.
 */
export function useServerSpaceSearch(
  text: string,
  userId: string | undefined,
  local: SpaceSearchOption[],
): { results: SpaceSearchOption[]; isLoading: boolean } {
  const dispatch = useAppDispatch();
  const store = useAppStore();
  const requestCounter = useRef(0);
  const [isLoading, setLoading] = useState(false);
  // A fresh key on every change, so results of an earlier run vanish at once.
  const runKey = useMemo(() => ({ text, userId, local }), [text, userId, local]);
  const [stored, setStored] = useState<{ key: object; options: SpaceSearchOption[] } | null>(null);

  useEffect(() => {
    const timer = setTimeout(() => {
      if (text.length < shortestSearchedText || !userId) {
        requestCounter.current += 1;
        setStored(null);
        setLoading(false);
        return;
      }
      const request = ++requestCounter.current;
      const isStale = () =>
        store.getState().spaces.searchQuery !== text || requestCounter.current !== request;
      setLoading(true);
      void (async () => {
        try {
          const reply = await dispatch(spaceThunks.searchSpaces({ userId, query: text })).unwrap();
          if (isStale() || !Array.isArray(reply?.data)) return;
          const options = serverHitsToOptions(reply.data, local).map((option) => ({
            ...option,
            icon: spaceIcon,
          }));
          if (isStale()) return;
          setStored({ key: runKey, options });
        } catch {
          // A failed search adds nothing to the list.
        } finally {
          if (requestCounter.current === request) setLoading(false);
        }
      })();
    }, searchPauseMs);
    return () => clearTimeout(timer);
  }, [runKey, text, userId, local, dispatch, store]);

  const results = stored && stored.key === runKey ? stored.options : noResults;
  return { results, isLoading };
}

const noResults: SpaceSearchOption[] = [];
