import Typography from '@mui/material/Typography';
import { useCallback, useState } from 'react';
import type { ViewType } from '../../../data/analysis/views';
import { useEscapeToClose } from '../../../shared/hooks/useEscapeToClose';
import './filterSidebar.css';
import './resourceGallery.css';
import { BulkDeleteDialog, CloneSpaceDialog, DeletePlaylistDialog } from './GalleryDialogs';
import type { SortOption } from './galleryDerivations';
import { GalleryToolbar, SelectionBar } from './GalleryToolbar';
import { ResourceCard } from './ResourceCard';
import { ResourceFilterSidebar } from './ResourceFilterSidebar';
import { ResourceList } from './ResourceList';
import { isPlaylistFilter, playlistFilter } from './resourceFilters';
import { useGalleryActions } from './useGalleryActions';
import { useGalleryState } from './useGalleryState';

export interface ResourceGalleryProps {
  viewMode: 'card' | 'list';
  sortOption: SortOption;
  selectMode: boolean;
  onSelectModeChange: (selectMode: boolean) => void;
  openSidebar: boolean;
  setOpenSideBar: (open: boolean) => void;
  onSpaceSettings?: () => void;
  isPublic?: boolean;
  /** The share token of the public page, for the playlist reads. */
  accessToken?: string;
  onResourceSelect: (resourceId: string) => void;
  setViewType: (view: ViewType) => void;
  setSelectedLink?: (link: string) => void;
  onViewModeChange?: (mode: 'card' | 'list') => void;
  onSortOptionChange?: (option: SortOption) => void;
}

/** The resources of the open space as cards or ranked rows, with filters, playlists and bulk actions. */
export default function ResourceGallery({
  viewMode,
  sortOption,
  selectMode,
  onSelectModeChange,
  openSidebar,
  setOpenSideBar,
  onSpaceSettings,
  isPublic = false,
  accessToken,
  onResourceSelect,
  setViewType,
  setSelectedLink,
}: ResourceGalleryProps) {
  const gallery = useGalleryState({ sortOption, selectMode, isPublic, accessToken });
  const actions = useGalleryActions(gallery, onSelectModeChange);
  const [settingsToggle, setSettingsToggle] = useState(false);
  const { setSelectedFilter } = gallery;

  const onPlaylistSelect = useCallback(
    (playlistId: string) => {
      setSelectedFilter(playlistFilter(playlistId));
    },
    [setSelectedFilter],
  );

  useEscapeToClose(openSidebar, () => setOpenSideBar(false));

  if (!gallery.currentSpace) {
    return (
      <div className="no-space-message">
        You do not have the permissions to open this space. Please contact the space owner.
      </div>
    );
  }

  const { selectedFilter, filtered, pageList, previewMap, selectionSet } = gallery;
  const { bulkDeleting, playlistDeleting, playlistTarget } = actions;

  const tileProps = {
    onDelete: actions.deleteOne,
    setViewType,
    setSelectedLink,
    onResourceSelect,
    isPublic,
    selectMode,
    onToggleSelect: gallery.toggleSelect,
  };

  const busyDialog = bulkDeleting || playlistDeleting;
  const selectedCount = gallery.selection.length;

  return (
    <div className="resource-gallery">
      <div className="resource-gallery-layout">
        <div className={`filters-panel${openSidebar ? ' filters-open' : ''}`}>
          <ResourceFilterSidebar
            selectedCategory={selectedFilter}
            onCategoryChange={setSelectedFilter}
            counts={gallery.counts}
            totalCount={gallery.tagList.length}
            playlists={gallery.playlists}
            selectedPlaylistCount={isPlaylistFilter(selectedFilter) ? filtered.length : undefined}
            onCreatePlaylist={isPublic ? undefined : actions.createPlaylist}
            onEditPlaylist={isPublic ? undefined : actions.renamePlaylist}
            onRequestDeletePlaylist={
              isPublic ? undefined : (id, name) => actions.setPlaylistTarget({ id, name })
            }
            tags={gallery.tags}
            selectedTags={gallery.selectedTags}
            onTagClick={(tag) =>
              gallery.setSelectedTags((current) => (current[0] === tag ? [] : [tag]))
            }
          />
        </div>
        {openSidebar ? (
          <div className="filters-overlay" onClick={() => setOpenSideBar(false)} />
        ) : null}
        <div className="resource-grid-container">
          <GalleryToolbar
            onClone={() => actions.setCloneOpen(true)}
            cloning={actions.cloning}
            showSettings={gallery.owner && !isPublic}
            settingsActive={settingsToggle}
            onSettings={() => {
              setSettingsToggle((value) => !value);
              onSpaceSettings?.();
            }}
            page={gallery.page}
            pages={gallery.pages}
            total={filtered.length}
            onPage={gallery.goToPage}
          />

          <SelectionBar
            open={!isPublic && selectMode && selectedCount > 0}
            selectedCount={selectedCount}
            selectedResources={gallery.selectedResources}
            playlists={gallery.playlists}
            onPlaylist={(playlist) => void actions.togglePlaylist(playlist)}
            onDelete={() => actions.setBulkDeleteOpen(true)}
            onClear={actions.endSelection}
          />

          <BulkDeleteDialog
            open={actions.bulkDeleteOpen}
            count={selectedCount}
            deleting={bulkDeleting}
            onClose={() => !busyDialog && actions.setBulkDeleteOpen(false)}
            onCancel={() => actions.setBulkDeleteOpen(false)}
            onConfirm={() => void actions.bulkDelete()}
          />

          <DeletePlaylistDialog
            open={playlistTarget !== null}
            name={playlistTarget?.name ?? ''}
            deleting={playlistDeleting}
            onClose={() => !playlistDeleting && actions.setPlaylistTarget(null)}
            onCancel={() => actions.setPlaylistTarget(null)}
            onConfirm={() => void actions.deletePlaylist()}
          />

          <CloneSpaceDialog
            open={actions.cloneOpen}
            onClose={() => actions.setCloneOpen(false)}
            onCancel={() => actions.setCloneOpen(false)}
            onConfirm={() => void actions.cloneSpace()}
          />

          {pageList.length === 0 ? (
            <Typography sx={{ color: 'rgba(255,255,255,0.7)' }}>No resources found</Typography>
          ) : viewMode === 'card' ? (
            <div className="resource-grid">
              {pageList.map((resource) => (
                <ResourceCard
                  key={resource.id}
                  resource={resource}
                  previewMetadata={previewMap.get(resource.id)!}
                  isSelected={selectionSet.has(resource.id)}
                  onPlaylistSelect={onPlaylistSelect}
                  {...tileProps}
                />
              ))}
            </div>
          ) : (
            <ResourceList
              resources={pageList}
              previewMetadataMap={previewMap}
              selectedResourceIds={selectionSet}
              {...tileProps}
            />
          )}
        </div>
      </div>
    </div>
  );
}
