import Add from '@mui/icons-material/Add';
import CheckBoxOutlineBlank from '@mui/icons-material/CheckBoxOutlineBlank';
import ChevronLeft from '@mui/icons-material/ChevronLeft';
import ChevronRight from '@mui/icons-material/ChevronRight';
import Delete from '@mui/icons-material/Delete';
import ExpandMore from '@mui/icons-material/ExpandMore';
import FilterList from '@mui/icons-material/FilterList';
import Schedule from '@mui/icons-material/Schedule';
import Storage from '@mui/icons-material/Storage';
import TrackChanges from '@mui/icons-material/TrackChanges';
import ViewModule from '@mui/icons-material/ViewModule';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogContentText from '@mui/material/DialogContentText';
import DialogTitle from '@mui/material/DialogTitle';
import Divider from '@mui/material/Divider';
import IconButton from '@mui/material/IconButton';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import { MotionConfig, motion } from 'framer-motion';
import { useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import toast from 'react-hot-toast';
import { useSearchParams } from 'react-router';
import { useStore } from 'react-redux';
import { selectCurrentUser, useAppDispatch, useAppSelector } from '../../data/hooks';
import type { RootState } from '../../app/store';
import {
  pinFocusSpaces,
  recentFocusId,
  removeFocusSpaces,
  type FocusGoal,
} from '../../data/focus/userMemory';
import { buildFocusOverrides } from '../../data/ranking/spaceRanking';
import type { Space } from '../../data/records';
import { spaceThunks } from '../../data/spaces/spaceThunks';
import { selectSharedSpaces, selectSpaces, setPage } from '../../data/spaces/spacesSlice';
import { SpaceCard } from './list/SpaceCard';
import { SpaceFilterSidebar, spacePermissionIcons } from './list/SpaceFilterSidebar';
import {
  isSpacePermission,
  spacePermissionLabels,
  spaceVolumeFilters,
  useSpaceFilters,
} from './list/spaceFilters';
import { SpacesPageSkeleton } from './list/SpacesPageSkeleton';
import {
  displayOrder,
  groupByMonth,
  isGoalFocus,
  spacesPager,
  spacesWord,
  uniqueById,
} from './list/spacesOrder';
import { useGoals, useRankingSpaces, useStoreSpaceLists } from './list/useSpacesLists';
import { useSpaceActions } from './list/useSpaceActions';
import { deleteInTurn } from './deleteInTurn';
import './gallery/filterSidebar.css';
import './list/spacesPage.css';

const mint = '#06e19e';
const headerIcon = { fontSize: '1.25rem' } as const;
const pagerText = {
  fontSize: '0.875rem',
  color: 'rgba(255, 255, 255, 0.7)',
  userSelect: 'none',
} as const;

function PagerArrow(props: {
  label: string;
  disabled: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <IconButton
      size="small"
      aria-label={props.label}
      disabled={props.disabled}
      onClick={props.onClick}
      sx={{ color: '#fff', '&.Mui-disabled': { opacity: 0.3, color: '#fff' } }}
    >
      {props.children}
    </IconButton>
  );
}

function goalName(goal: FocusGoal | undefined): string {
  return goal?.payload?.shortName ?? '';
}

/** Every space the user owns or is shared on, with focus modes, filters and select mode. */
export default function SpacesPage() {
  const dispatch = useAppDispatch();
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

  // A focus handed over in the address is taken into the store and the address cleared.
  const [searchParams, setSearchParams] = useSearchParams();
  const focusParam = searchParams.get('focus');
  useEffect(() => {
    if (!focusParam) return;
    dispatch({ type: 'spaces/setActiveFocusId', payload: focusParam });
    setSearchParams(new URLSearchParams(), { replace: true });
  }, [focusParam, searchParams, dispatch, setSearchParams]);

  const { page, limit } = pagination;
  const { isLoading: isLoadingSpaces, loadError, totals } = useStoreSpaceLists(userId, page, limit);
  const rankingSpaces = useRankingSpaces(userId, isGoalFocus(activeFocusId) || !isLoadingSpaces);
  const { goals, reload: reloadGoals } = useGoals();
  const [deletedIds, setDeletedIds] = useState<ReadonlySet<string>>(new Set());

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

  // Select mode ends, and the selection empties, whenever what is listed changes.
  const [selectMode, setSelectMode] = useState(false);
  const [selectedIds, setSelectedIds] = useState<string[]>([]);
  const scope = JSON.stringify([activeFilter, activeFocusId, searchQuery, filters.volumeFilter]);
  const [selectionScope, setSelectionScope] = useState(scope);
  if (selectionScope !== scope) {
    setSelectionScope(scope);
    setSelectMode(false);
    setSelectedIds([]);
  }
  const toggleSelect = useCallback(
    (spaceId: string) =>
      setSelectedIds((ids) =>
        ids.includes(spaceId) ? ids.filter((id) => id !== spaceId) : [...ids, spaceId],
      ),
    [],
  );

  const [filtersOpen, setFiltersOpen] = useState(false);
  const [pinMenuAnchor, setPinMenuAnchor] = useState<HTMLElement | null>(null);
  const [pinMenuLevel, setPinMenuLevel] = useState<'add' | null>(null);
  const [bulkDeleteOpen, setBulkDeleteOpen] = useState(false);
  const [isBulkDeleting, setIsBulkDeleting] = useState(false);

  const closePinMenu = () => {
    setPinMenuAnchor(null);
    setPinMenuLevel(null);
  };
  const focusedGoal = isGoalFocus(activeFocusId)
    ? goals.find((goal) => goal.id === activeFocusId)
    : undefined;

  /** Pins the selection to a goal or removes it from one, then reads the goals again. */
  const changeFocusSpaces = async (
    change: (ids: string[]) => Promise<unknown>,
    success: (count: string) => string,
    failure: string,
  ) => {
    const ids = [...selectedIds];
    if (ids.length === 0) return closePinMenu();
    try {
      await change(ids);
      await reloadGoals();
      closePinMenu();
      toast.success(success(`${ids.length} ${spacesWord(ids.length)}`));
    } catch {
      toast.error(failure);
    }
  };
  const pinToGoal = (goal: FocusGoal) =>
    changeFocusSpaces(
      (ids) => pinFocusSpaces(goal.id, ids),
      (count) => `Added ${count} to "${goal.payload?.shortName || 'focus'}"`,
      'Failed to add to focus',
    );
  const unpinFromFocus = async () => {
    if (!isGoalFocus(activeFocusId)) return;
    const name = focusedGoal?.payload?.shortName || 'this focus';
    await changeFocusSpaces(
      (ids) => removeFocusSpaces(activeFocusId, ids),
      (count) => `Removed ${count} from "${name}"`,
      'Failed to unpin from focus',
    );
  };

  const bulkDelete = async () => {
    const ids = [...selectedIds];
    if (ids.length === 0) return;
    setIsBulkDeleting(true);
    const deleted = await deleteInTurn(ids, (spaceId) =>
      dispatch(spaceThunks.deleteSpace({ spaceId })).unwrap(),
    );
    if (deleted.length > 0) setDeletedIds((previous) => new Set([...previous, ...deleted]));
    if (deleted.length === ids.length) {
      setSelectedIds([]);
      setBulkDeleteOpen(false);
      toast.success(`Deleted ${ids.length} ${spacesWord(ids.length)}`);
    } else {
      // The spaces deleted before the failure are gone; the rest stay selected.
      setSelectedIds((current) => current.filter((id) => !deleted.includes(id)));
      toast.error('Failed to delete some spaces');
    }
    setIsBulkDeleting(false);
  };

  const deleteOne = useCallback(
    async (spaceId: string) => {
      await handleDeleteSpace(spaceId);
      const stillListed = store.getState().spaces.spaces.some((space) => space.id === spaceId);
      if (!stillListed) setDeletedIds((previous) => new Set([...previous, spaceId]));
    },
    [handleDeleteSpace, store],
  );
  const renameOne = useCallback(
    (spaceId: string, newTitle: string) => void handleRenameSpace(spaceId, newTitle),
    [handleRenameSpace],
  );
  const deleteOneLater = useCallback((spaceId: string) => void deleteOne(spaceId), [deleteOne]);

  // The count and pager. The own and shared lists are paged alike; the pager
  // goes through the longer one and the count adds both.
  const ownTotal = totals?.own ?? pagination.total;
  const sharedTotal = totals?.shared ?? 0;
  const hasFocus = activeFocusId !== null;
  const count = hasFocus ? displayList.length : ownTotal + sharedTotal;
  const pager = hasFocus ? null : spacesPager(page, limit, Math.max(ownTotal, sharedTotal));

  let titleIcon: ReactNode;
  let title: ReactNode;
  if (hasFocus) {
    const isRecent = activeFocusId === recentFocusId;
    titleIcon = isRecent ? (
      <Schedule sx={{ ...headerIcon, color: mint }} />
    ) : (
      <TrackChanges sx={{ ...headerIcon, color: mint }} />
    );
    title = (
      <>
        Focused on{' '}
        <Box component="span" sx={{ color: mint, fontWeight: 700 }}>
          {isRecent ? 'Recent' : goalName(focusedGoal)}
        </Box>
      </>
    );
  } else {
    const iconSx = { ...headerIcon, color: 'rgba(255,255,255,0.9)' };
    const volume = spaceVolumeFilters.find((entry) => entry.id === filters.volumeFilter);
    const permission = spacePermissionLabels.find((entry) => entry.type === activeFilter);
    if (volume) {
      titleIcon = <Storage sx={iconSx} />;
      title = volume.label;
    } else if (permission && isSpacePermission(activeFilter)) {
      const Icon = spacePermissionIcons[activeFilter];
      titleIcon = <Icon sx={iconSx} />;
      title = permission.label;
    } else {
      titleIcon = <ViewModule sx={iconSx} />;
      title = 'All';
    }
  }

  const card = (space: Space) => (
    <SpaceCard
      key={space.id}
      space={space}
      onOpen={handleOpenSpace}
      onRename={renameOne}
      onDelete={deleteOneLater}
      selectMode={selectMode}
      isSelected={selectedIds.includes(space.id)}
      onToggleSelect={toggleSelect}
    />
  );

  let content: ReactNode;
  if (isLoadingSpaces) {
    content = (
      <div className="spaces-grid-container">
        <div className="spaces-grid">
          {[0, 1, 2, 3].map((n) => (
            <SpacesPageSkeleton key={n} />
          ))}
        </div>
      </div>
    );
  } else if (displayList.length === 0) {
    content = (
      <Box sx={{ py: 4, textAlign: 'center', color: 'rgba(255, 255, 255, 0.7)' }}>
        <Typography variant="h6" component="h2">
          {searchQuery !== '' ? 'No spaces match your search' : 'No spaces found'}
        </Typography>
      </Box>
    );
  } else if (monthGroups.length > 0) {
    content = (
      <div className="spaces-grid-container">
        <motion.div
          className="spaces-timeline"
          initial={{ opacity: 0 }}
          animate={{ opacity: 1 }}
          transition={{ duration: 0.2 }}
        >
          {monthGroups.map((group) => (
            <section
              key={group.monthKey}
              className="spaces-timeline-section"
              aria-label={group.label}
            >
              <div className="spaces-timeline-section-header">
                <span className="spaces-timeline-section-dot" aria-hidden="true" />
                <span className="spaces-timeline-section-label">{group.label}</span>
                <span className="spaces-timeline-section-count">{group.spaces.length}</span>
              </div>
              <div className="spaces-timeline-section-grid">{group.spaces.map(card)}</div>
            </section>
          ))}
        </motion.div>
      </div>
    );
  } else {
    content = (
      <div className="spaces-grid-container">
        <div className="spaces-grid" key={activeFocusId ?? 'all'}>
          {displayList.map(card)}
        </div>
      </div>
    );
  }

  const setFocus = (focusId: string | null) =>
    dispatch({ type: 'spaces/setActiveFocusId', payload: focusId });
  const setFilter = (filter: string | null) =>
    dispatch({ type: 'spaces/setActiveFilter', payload: filter });
  const selectedCount = selectedIds.length;

  return (
    <MotionConfig reducedMotion="user">
      <div className="spaces-container">
        {!isLoadingSpaces && (
          <div className={`filters-panel${filtersOpen ? ' filters-open' : ''}`}>
            <SpaceFilterSidebar
              activeFilter={activeFilter}
              setActiveFilter={setFilter}
              filters={filters}
              updateVolumeFilter={updateVolumeFilter}
              goals={goals}
              activeFocusId={activeFocusId}
              onFocusChange={setFocus}
            />
          </div>
        )}
        {filtersOpen && <div className="filters-overlay" onClick={() => setFiltersOpen(false)} />}
        <div className="right-panel">
          <div className="panel-header">
            <Stack direction="row" alignItems="center" spacing={1}>
              <IconButton
                className="filter-toggle-button"
                aria-label={filtersOpen ? 'Hide filters' : 'Show filters'}
                aria-expanded={filtersOpen}
                onClick={() => setFiltersOpen((open) => !open)}
                sx={{ display: { xs: 'inline-flex', md: 'none' }, color: '#fff', p: '8px' }}
              >
                <FilterList />
              </IconButton>
              {titleIcon}
              <Typography
                component="h1"
                className="panel-header-title"
                sx={{
                  fontSize: '1.5rem',
                  fontWeight: 500,
                  ...(hasFocus ? { color: 'rgba(255,255,255,0.9)' } : {}),
                }}
              >
                {title}
              </Typography>
            </Stack>
            {!isLoadingSpaces && filteredSpaces.length > 0 && (
              <Stack direction="row" alignItems="center" spacing={1}>
                {!selectMode ? (
                  <>
                    <Button
                      className="spaces-gallery-selection-bar-btn spaces-gallery-select-btn"
                      startIcon={
                        <CheckBoxOutlineBlank
                          sx={{ color: 'rgba(255,255,255,0.95)', fontSize: 20 }}
                        />
                      }
                      onClick={() => setSelectMode(true)}
                    >
                      Select
                    </Button>
                    <Typography variant="body2" sx={pagerText} className="spaces-count">
                      {count} spaces
                    </Typography>
                    {pager && (
                      <>
                        <Typography variant="body2" sx={pagerText} className="spaces-range">
                          {pager.range}
                        </Typography>
                        <PagerArrow
                          label="Previous page"
                          disabled={!pager.canGoBack}
                          onClick={() => dispatch(setPage(page - 1))}
                        >
                          <ChevronLeft />
                        </PagerArrow>
                        <PagerArrow
                          label="Next page"
                          disabled={!pager.canGoForward}
                          onClick={() => dispatch(setPage(page + 1))}
                        >
                          <ChevronRight />
                        </PagerArrow>
                      </>
                    )}
                  </>
                ) : (
                  <div className="spaces-gallery-selection-bar">
                    <div className="spaces-gallery-selection-bar-status">
                      <span className="spaces-gallery-selection-bar-dot" aria-hidden="true" />
                      <span className="spaces-gallery-selection-bar-count">
                        {selectedCount} {spacesWord(selectedCount)} selected
                      </span>
                    </div>
                    <span className="spaces-gallery-selection-bar-separator" aria-hidden="true" />
                    <Button
                      className="spaces-gallery-selection-bar-btn spaces-gallery-selection-bar-btn--add"
                      startIcon={<Add sx={{ color: mint, fontSize: 18 }} />}
                      endIcon={<ExpandMore sx={{ color: 'rgba(255,255,255,0.7)', fontSize: 20 }} />}
                      aria-haspopup="menu"
                      onClick={(event) => setPinMenuAnchor(event.currentTarget)}
                    >
                      Pin to focus
                    </Button>
                    <Button
                      className="spaces-gallery-selection-bar-btn spaces-gallery-selection-bar-btn--delete"
                      startIcon={
                        <Delete sx={{ color: 'rgba(255, 255, 255, 0.6)', fontSize: 18 }} />
                      }
                      disabled={isBulkDeleting || selectedCount === 0}
                      onClick={() => setBulkDeleteOpen(true)}
                    >
                      Delete
                    </Button>
                    <span className="spaces-gallery-selection-bar-separator" aria-hidden="true" />
                    <Button
                      className="spaces-gallery-selection-bar-btn spaces-gallery-selection-bar-btn--cancel"
                      onClick={() => {
                        setSelectMode(false);
                        setSelectedIds([]);
                      }}
                    >
                      Cancel
                    </Button>
                  </div>
                )}
              </Stack>
            )}
          </div>
          {loadError != null && (
            <div className="error-message">Error loading spaces. Please try again later.</div>
          )}
          {content}
        </div>

        <Menu
          anchorEl={pinMenuAnchor}
          open={pinMenuAnchor !== null}
          onClose={closePinMenu}
          slotProps={{
            paper: { sx: { background: '#1a1a1a', color: '#fff', minWidth: 220 } },
            list: { sx: { py: 0, maxHeight: 320 } },
          }}
        >
          {pinMenuLevel === null
            ? [
                <MenuItem key="pin" onClick={() => setPinMenuLevel('add')}>
                  Pin to focus
                  <ChevronRight sx={{ ml: 'auto', fontSize: 20, color: 'rgba(255,255,255,0.5)' }} />
                </MenuItem>,
                <MenuItem
                  key="unpin"
                  disabled={!isGoalFocus(activeFocusId)}
                  onClick={() => void unpinFromFocus()}
                >
                  Unpin from focus
                </MenuItem>,
              ]
            : [
                <MenuItem
                  key="back"
                  onClick={() => setPinMenuLevel(null)}
                  sx={{ color: 'rgba(255,255,255,0.7)' }}
                >
                  ← Back
                </MenuItem>,
                <Divider key="divider" sx={{ borderColor: 'rgba(255,255,255,0.12)', my: 0.5 }} />,
                ...(goals.length === 0
                  ? [
                      <MenuItem key="none" disabled>
                        No goals yet
                      </MenuItem>,
                    ]
                  : goals.map((goal) => (
                      <MenuItem key={goal.id} onClick={() => void pinToGoal(goal)}>
                        {goal.payload?.shortName || goal.id}
                      </MenuItem>
                    ))),
              ]}
        </Menu>

        <Dialog
          open={bulkDeleteOpen}
          onClose={() => {
            if (!isBulkDeleting) setBulkDeleteOpen(false);
          }}
          slotProps={{ paper: { sx: { background: '#1a1a1a', color: '#fff' } } }}
        >
          <DialogTitle>Delete spaces</DialogTitle>
          <DialogContent>
            <DialogContentText sx={{ color: 'inherit' }}>
              Delete {selectedCount} selected {spacesWord(selectedCount)}? This cannot be undone.
            </DialogContentText>
          </DialogContent>
          <DialogActions>
            <Button
              sx={{ color: 'rgba(255,255,255,0.8)' }}
              disabled={isBulkDeleting}
              onClick={() => setBulkDeleteOpen(false)}
            >
              Cancel
            </Button>
            <Button
              variant="contained"
              color="error"
              disabled={isBulkDeleting}
              onClick={() => void bulkDelete()}
            >
              {isBulkDeleting ? 'Deleting\u2026' : 'Delete'}
            </Button>
          </DialogActions>
        </Dialog>
      </div>
    </MotionConfig>
  );
}
