import { useEffect, useRef, useState } from 'react';
import { useAppDispatch } from '../../../data/hooks';
import { getUserMemories, type FocusGoal } from '../../../data/focus/userMemory';
import type { ApiEnvelope, Space } from '../../../data/records';
import { listSharedSpaces, listUserSpaces } from '../../../data/spaces/spaceService';
import { spaceThunks } from '../../../data/spaces/spaceThunks';

/** How many own and how many shared spaces the ranking list asks for. */
export const rankingListLimit = 200;

export interface ListTotals {
  own: number;
  shared: number;
}

/**
 * Loads the store's paged lists of own and shared spaces for a page and
 * limit: one load at a time, started again when the user, page or limit
 * changes. Answers for values the page has moved away from change nothing.
 */
export function useStoreSpaceLists(userId: string | undefined, page: number, limit: number) {
  const dispatch = useAppDispatch();
  const inFlight = useRef(0);
  const loads = useRef(0);
  const [state, setState] = useState<{
    isLoading: boolean;
    loadError: unknown;
    totals: ListTotals | null;
  }>({ isLoading: true, loadError: null, totals: null });

  useEffect(() => {
    // A new user, page or limit releases the mark so that its load starts at once.
    inFlight.current = 0;
    if (!userId) return;
    const load = ++loads.current;
    inFlight.current = load;
    let live = true;
    void (async () => {
      setState((prev) =>
        prev.isLoading && prev.loadError === null
          ? prev
          : { ...prev, isLoading: true, loadError: null },
      );
      dispatch({ type: 'spaces/clearSharedSpaces', payload: undefined });
      dispatch({ type: 'spaces/clearSpaces', payload: undefined });
      let totals: ListTotals | null = null;
      let loadError: unknown = null;
      try {
        const [shared, own] = await Promise.all([
          dispatch(spaceThunks.getSharedSpaces({ userId, page, limit })).unwrap(),
          dispatch(spaceThunks.getUserSpaces({ userId, page, limit, viewMode: 'all' })).unwrap(),
        ]);
        totals = {
          own: Array.isArray(own) ? own.length : (own?.pagination?.total ?? 0),
          shared: shared?.pagination?.total ?? 0,
        };
      } catch (error) {
        loadError = error ?? new Error('Failed to load spaces');
      }
      if (inFlight.current === load) inFlight.current = 0;
      if (live) setState({ isLoading: false, loadError, totals });
    })();
    return () => {
      live = false;
      inFlight.current = 0;
    };
  }, [dispatch, userId, page, limit]);

  return state;
}

/** The spaces of an enveloped list answer; [] for any other answer. */
function envelopedSpaces(body: unknown): Space[] {
  const data = (body as ApiEnvelope<Space[]> | null | undefined)?.data;
  return Array.isArray(data) ? data : [];
}

/**
 * The full list of the user's spaces for ranking: own first, then shared; []
 * on any failure. It is asked for once per user, as soon as `wanted`: the
 * page holds it back while its first screen loads unless a goal is focused.
 */
export function useRankingSpaces(userId: string | undefined, wanted: boolean): Space[] {
  const [held, setHeld] = useState<{ userId: string; spaces: Space[] } | null>(null);
  const heldFor = held?.userId;
  useEffect(() => {
    if (!userId || !wanted || heldFor === userId) return;
    let live = true;
    Promise.all([
      listUserSpaces(userId, { viewMode: 'all', limit: rankingListLimit }).then(envelopedSpaces),
      listSharedSpaces(userId, { limit: rankingListLimit }).then(envelopedSpaces),
    ]).then(
      ([own, shared]) => live && setHeld({ userId, spaces: [...own, ...shared] }),
      () => live && setHeld({ userId, spaces: [] }),
    );
    return () => {
      live = false;
    };
  }, [userId, wanted, heldFor]);
  return userId && held?.userId === userId ? held.spaces : [];
}

/** The user's goals, loaded once; `reload` reads them again (and rejects when that fails). */
export function useGoals() {
  const [goals, setGoals] = useState<FocusGoal[]>([]);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    getUserMemories('goal').then(
      (loaded) => live.current && setGoals(loaded ?? []),
      () => undefined,
    );
    return () => {
      live.current = false;
    };
  }, []);
  const reload = async () => {
    const loaded = await getUserMemories('goal');
    if (live.current) setGoals(loaded ?? []);
  };
  return { goals, reload };
}
