import { MotionConfig } from 'framer-motion';
import { useState } from 'react';
import { useAppDispatch } from '../../data/hooks';
import { useEscapeToClose } from '../../shared/hooks/useEscapeToClose';
import { setPage } from '../../data/spaces/spacesSlice';
import { SpaceFilterSidebar } from './list/SpaceFilterSidebar';
import { BulkDeleteDialog, PinToFocusMenu } from './list/SpacesDialogs';
import { SpacesGrid } from './list/SpacesGrid';
import { SpacesHeading } from './list/SpacesHeading';
import { SpacesToolbar } from './list/SpacesToolbar';
import { isGoalFocus } from './list/spacesOrder';
import { useShownSpaces } from './list/useShownSpaces';
import { useBulkDelete, useFocusPinning, useSpacesSelection } from './list/useSpacesSelection';
import './gallery/filterSidebar.css';
import './list/spacesPage.css';

/** Every space the user owns or is shared on, with focus modes, filters and select mode. */
export default function SpacesPage() {
  const dispatch = useAppDispatch();
  const shown = useShownSpaces();
  const { isLoading, activeFilter, activeFocusId, searchQuery, filters, goals } = shown;
  const focusedGoal = isGoalFocus(activeFocusId)
    ? goals.find((goal) => goal.id === activeFocusId)
    : undefined;

  const selection = useSpacesSelection(
    JSON.stringify([activeFilter, activeFocusId, searchQuery, filters.volumeFilter]),
  );
  const { selectedIds } = selection;
  const pinning = useFocusPinning(selectedIds, activeFocusId, focusedGoal, shown.reloadGoals);
  const bulk = useBulkDelete(selectedIds, selection.setSelectedIds, shown.forget);
  // Below the wide layout the filter sidebar is a drawer, opened by the filter button.
  const [filtersOpen, setFiltersOpen] = useState(false);
  useEscapeToClose(filtersOpen, () => setFiltersOpen(false));

  const setFocus = (focusId: string | null) =>
    dispatch({ type: 'spaces/setActiveFocusId', payload: focusId });
  const setFilter = (filter: string | null) =>
    dispatch({ type: 'spaces/setActiveFilter', payload: filter });

  return (
    <MotionConfig reducedMotion="user">
      <div className="spaces-container">
        {!isLoading && (
          <div className={`filters-panel${filtersOpen ? ' filters-open' : ''}`}>
            <SpaceFilterSidebar
              activeFilter={activeFilter}
              setActiveFilter={setFilter}
              filters={filters}
              updateVolumeFilter={shown.updateVolumeFilter}
              goals={goals}
              activeFocusId={activeFocusId}
              onFocusChange={setFocus}
            />
          </div>
        )}
        {filtersOpen && <div className="filters-overlay" onClick={() => setFiltersOpen(false)} />}
        <div className="right-panel">
          <div className="panel-header">
            <SpacesHeading
              scope={{
                activeFocusId,
                focusedGoal,
                activeFilter,
                volumeFilter: filters.volumeFilter,
              }}
              filtersOpen={filtersOpen}
              onToggleFilters={() => setFiltersOpen((open) => !open)}
            />
            {!isLoading && shown.filteredSpaces.length > 0 && (
              <SpacesToolbar
                selectMode={selection.selectMode}
                count={shown.count}
                pager={shown.pager}
                selectedCount={selectedIds.length}
                isDeleting={bulk.isDeleting}
                onSelect={selection.start}
                onPage={(step) => dispatch(setPage(shown.page + step))}
                onPinMenu={pinning.open}
                onDelete={bulk.open}
                onCancel={selection.cancel}
              />
            )}
          </div>
          {shown.loadError != null && (
            <div className="error-message">Error loading spaces. Please try again later.</div>
          )}
          <SpacesGrid
            isLoading={isLoading}
            spaces={shown.displayList}
            monthGroups={shown.monthGroups}
            gridKey={activeFocusId ?? 'all'}
            isSearching={searchQuery !== ''}
            actions={shown.cardActions}
            selectMode={selection.selectMode}
            selectedIds={selectedIds}
            onToggleSelect={selection.toggleSelect}
          />
        </div>
        <PinToFocusMenu pinning={pinning} goals={goals} />
        <BulkDeleteDialog bulk={bulk} selectedCount={selectedIds.length} />
      </div>
    </MotionConfig>
  );
}
