import { useCallback, useEffect, useMemo, useState } from 'react';
import { useStore } from 'react-redux';
import { useSearchParams } from 'react-router';
import type { RootState } from '../../../app/store';
import { recentFocusId } from '../../../data/focus/userMemory';
import { selectCurrentUser, useAppDispatch, useAppSelector } from '../../../data/hooks';
import { buildFocusOverrides } from '../../../data/ranking/spaceRanking';
import { selectSharedSpaces, selectSpaces } from '../../../data/spaces/spacesSlice';
import { useSpaceFilters } from './spaceFilters';
import { displayOrder, groupByMonth, isGoalFocus, spacesPager, uniqueById } from './spacesOrder';
import { useSpaceActions } from './useSpaceActions';
import { useGoals, useRankingSpaces, useStoreSpaceLists } from './useSpacesLists';

/** What a space's card may do to its space. */
export interface SpaceCardActions {
  onOpen: (spaceId: string) => void;
  onRename: (spaceId: string, newTitle: string) => void;
  onDelete: (spaceId: string) => void;
}

/** A focus handed over in the address is taken into the store and the address cleared. */
function useFocusFromAddress() {
  const dispatch = useAppDispatch();
  const [searchParams, setSearchParams] = useSearchParams();
  const focusParam = searchParams.get('focus');
  useEffect(() => {
    if (!focusParam) return;
    dispatch({ type: 'spaces/setActiveFocusId', payload: focusParam });
    setSearchParams(new URLSearchParams(), { replace: true });
  }, [focusParam, searchParams, dispatch, setSearchParams]);
}

/**
 * The spaces the page lists: the user's own and shared pages of them (or,
 * under a goal's focus, every space ranked for it), less the ones deleted
 * here, filtered and ordered for the focus; with the count, the pager and
 * the actions on one space.
 */
export function useShownSpaces() {
  const store = useStore<RootState>();
  const user = useAppSelector(selectCurrentUser);
  const ownSpaces = useAppSelector(selectSpaces);
  const sharedSpaces = useAppSelector(selectSharedSpaces);
  const pagination = useAppSelector((state) => state.spaces.pagination);
  const searchQuery = useAppSelector((state) => state.spaces.searchQuery);
  const activeFilter = useAppSelector((state) => state.spaces.activeFilter);
  const activeFocusId = useAppSelector((state) => state.spaces.activeFocusId);
  const userId = user?.id || undefined;
  const email = user?.email ?? '';
  useFocusFromAddress();

  const { page, limit } = pagination;
  const { isLoading, loadError, totals } = useStoreSpaceLists(userId, page, limit);
  const rankingSpaces = useRankingSpaces(userId, isGoalFocus(activeFocusId) || !isLoading);
  const { goals, reload: reloadGoals } = useGoals();
  const [deletedIds, setDeletedIds] = useState<ReadonlySet<string>>(new Set());
  const forget = useCallback(
    (ids: readonly string[]) => setDeletedIds((previous) => new Set([...previous, ...ids])),
    [],
  );

  const storeList = useMemo(
    () => uniqueById([...ownSpaces, ...sharedSpaces]).filter((space) => !deletedIds.has(space.id)),
    [ownSpaces, sharedSpaces, deletedIds],
  );
  // The full list is read once; renames and deletions made since show through the store list.
  const allSpaces = useMemo(() => {
    const fresher = new Map(storeList.map((space) => [space.id, space]));
    return uniqueById(rankingSpaces)
      .filter((space) => !deletedIds.has(space.id))
      .map((space) => fresher.get(space.id) ?? space);
  }, [rankingSpaces, storeList, deletedIds]);
  const baseList = isGoalFocus(activeFocusId) && allSpaces.length > 0 ? allSpaces : storeList;
  const { filters, filteredSpaces, updateVolumeFilter } = useSpaceFilters(
    baseList,
    searchQuery,
    activeFilter,
    email,
  );
  const overrides = useMemo(() => buildFocusOverrides(goals), [goals]);
  const displayList = useMemo(
    () =>
      displayOrder({
        filtered: filteredSpaces,
        focusId: activeFocusId,
        goals,
        overrides,
        allSpaces,
      }),
    [filteredSpaces, activeFocusId, goals, overrides, allSpaces],
  );
  const monthGroups = useMemo(
    () =>
      activeFocusId === recentFocusId && displayList.length > 0 ? groupByMonth(displayList) : [],
    [activeFocusId, displayList],
  );

  const { handleOpenSpace, handleRenameSpace, handleDeleteSpace } = useSpaceActions(displayList);
  const deleteOne = useCallback(
    async (spaceId: string) => {
      await handleDeleteSpace(spaceId);
      const stillListed = store.getState().spaces.spaces.some((space) => space.id === spaceId);
      if (!stillListed) forget([spaceId]);
    },
    [handleDeleteSpace, store, forget],
  );
  const onRename = useCallback(
    (spaceId: string, newTitle: string) => void handleRenameSpace(spaceId, newTitle),
    [handleRenameSpace],
  );
  const onDelete = useCallback((spaceId: string) => void deleteOne(spaceId), [deleteOne]);
  const cardActions: SpaceCardActions = { onOpen: handleOpenSpace, onRename, onDelete };

  // The count and pager. The own and shared lists are paged alike; the pager
  // goes through the longer one and the count adds both.
  const ownTotal = totals?.own ?? pagination.total;
  const sharedTotal = totals?.shared ?? 0;
  const hasFocus = activeFocusId !== null;
  const count = hasFocus ? displayList.length : ownTotal + sharedTotal;
  const pager = hasFocus ? null : spacesPager(page, limit, Math.max(ownTotal, sharedTotal));

  return {
    isLoading,
    loadError,
    searchQuery,
    activeFilter,
    activeFocusId,
    goals,
    reloadGoals,
    filters,
    filteredSpaces,
    updateVolumeFilter,
    displayList,
    monthGroups,
    cardActions,
    forget,
    page,
    count,
    pager,
  };
}
