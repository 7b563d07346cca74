import AddToPhotos from '@mui/icons-material/AddToPhotos';
import ArrowDropDown from '@mui/icons-material/ArrowDropDown';
import Check from '@mui/icons-material/Check';
import ChevronLeft from '@mui/icons-material/ChevronLeft';
import ChevronRight from '@mui/icons-material/ChevronRight';
import Delete from '@mui/icons-material/Delete';
import PlaylistAdd from '@mui/icons-material/PlaylistAdd';
import Settings from '@mui/icons-material/Settings';
import Button from '@mui/material/Button';
import CircularProgress from '@mui/material/CircularProgress';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogContentText from '@mui/material/DialogContentText';
import DialogTitle from '@mui/material/DialogTitle';
import IconButton from '@mui/material/IconButton';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import { useCallback, useEffect, useMemo, useState } from 'react';
import toast from 'react-hot-toast';
import { useNavigate } from 'react-router';
import { selectCurrentUser, useAppDispatch, useAppSelector } from '../../../app/hooks';
import type { ViewType } from '../../../data/analysis/views';
import type { Playlist, Resource } from '../../../data/records';
import { resourceThunks } from '../../../data/resources/resourceThunks';
import * as spaceService from '../../../data/spaces/spaceService';
import { spaceThunks } from '../../../data/spaces/spaceThunks';
import { selectCurrentSpace } from '../../../data/spaces/spacesSlice';
import './filterSidebar.css';
import './resourceGallery.css';
import {
  allInPlaylist,
  clampPage,
  filteredResources,
  pageCount as pageCountOf,
  pageRangeText,
  pageSlice,
  previewMetadataOf,
  sortResources,
  tagCounts,
  tagFiltered,
  typeCounts,
  type PreviewMetadata,
  type SortOption,
} from './galleryDerivations';
import { ResourceCard } from './ResourceCard';
import { ResourceFilterSidebar } from './ResourceFilterSidebar';
import { ResourceList } from './ResourceList';
import { deleteInTurn } from '../deleteInTurn';
import { isPlaylistFilter, playlistFilter, playlistIdOf } from './resourceFilters';

export interface ResourceGalleryProps {
  viewMode: 'card' | 'list';
  sortOption: SortOption;
  selectMode: boolean;
  onSelectModeChange: (selectMode: boolean) => void;
  openSidebar: boolean;
  setOpenSideBar: (open: boolean) => void;
  onSpaceSettings?: () => void;
  isPublic?: boolean;
  onResourceSelect: (resourceId: string) => void;
  setViewType: (view: ViewType) => void;
  setSelectedLink: (link: string) => void;
  onViewModeChange?: (mode: 'card' | 'list') => void;
  onSortOptionChange?: (option: SortOption) => void;
}

const dialogPaper = { paper: { sx: { background: '#1a1a1a', color: '#fff' } } };
const cancelSx = { color: 'rgba(255,255,255,0.8)' };
const noResources: Resource[] = [];

function errorText(error: unknown, fallback: string): string {
  if (typeof error === 'string' && error) return error;
  if (error && typeof error === 'object' && 'message' in error) {
    const message = (error as { message?: unknown }).message;
    if (typeof message === 'string' && message) return message;
  }
  return fallback;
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
  onResourceSelect,
  setViewType,
  setSelectedLink,
}: ResourceGalleryProps) {
  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  const currentSpace = useAppSelector(selectCurrentSpace);
  const currentUser = useAppSelector(selectCurrentUser);
  const spaceId = currentSpace?.id;

  // The working list: the space's resources, less those deleted here since
  // the space record last changed.
  const storeList = currentSpace?.resources ?? noResources;
  const [removed, setRemoved] = useState<{ source: Resource[]; ids: ReadonlySet<string> }>({
    source: storeList,
    ids: new Set(),
  });
  const working = useMemo(() => {
    if (removed.source !== storeList || removed.ids.size === 0) return storeList;
    return storeList.filter((resource) => !removed.ids.has(resource.id));
  }, [storeList, removed]);
  const dropFromWorking = useCallback(
    (ids: readonly string[]) =>
      setRemoved((previous) => ({
        source: storeList,
        ids: new Set([...(previous.source === storeList ? previous.ids : []), ...ids]),
      })),
    [storeList],
  );

  const [selectedFilter, setSelectedFilter] = useState('all');
  const [selectedTags, setSelectedTags] = useState<string[]>([]);
  const [playlists, setPlaylists] = useState<Playlist[]>([]);
  const [loaded, setLoaded] = useState<Playlist | null>(null);
  const [playlistsVersion, setPlaylistsVersion] = useState(0);
  const [selection, setSelection] = useState<string[]>([]);
  const [playlistsMenuAnchor, setPlaylistsMenuAnchor] = useState<HTMLElement | null>(null);
  const [bulkDeleteOpen, setBulkDeleteOpen] = useState(false);
  const [bulkDeleting, setBulkDeleting] = useState(false);
  const [playlistTarget, setPlaylistTarget] = useState<{ id: string; name: string } | null>(null);
  const [playlistDeleting, setPlaylistDeleting] = useState(false);
  const [cloneOpen, setCloneOpen] = useState(false);
  const [settingsToggle, setSettingsToggle] = useState(false);

  // The page returns to 1 whenever the space, the tags, the filter or the sort changes.
  const pageKey = `${spaceId ?? ''}\u0000${selectedTags.join('\u0000')}\u0000${selectedFilter}\u0000${sortOption}`;
  const [pageState, setPageState] = useState({ key: pageKey, page: 1 });
  const storedPage = pageState.key === pageKey ? pageState.page : 1;

  // Leaving select mode empties the selection.
  const [lastSelectMode, setLastSelectMode] = useState(selectMode);
  if (lastSelectMode !== selectMode) {
    setLastSelectMode(selectMode);
    if (!selectMode) setSelection([]);
  }
  // A type filter has no loaded playlist; the next playlist filter starts from none.
  const [lastFilter, setLastFilter] = useState(selectedFilter);
  if (lastFilter !== selectedFilter) {
    setLastFilter(selectedFilter);
    if (!isPlaylistFilter(selectedFilter)) setLoaded(null);
  }
  const loadedPlaylist = isPlaylistFilter(selectedFilter) ? loaded : null;

  const owner = Boolean(currentUser?.id) && currentUser?.id === currentSpace?.user?.id;

  const tags = useMemo(() => tagCounts(working), [working]);
  const tagList = useMemo(() => tagFiltered(working, selectedTags), [working, selectedTags]);
  const counts = useMemo(() => typeCounts(tagList), [tagList]);
  const filtered = useMemo(
    () => filteredResources(tagList, selectedFilter, loadedPlaylist),
    [tagList, selectedFilter, loadedPlaylist],
  );
  const sorted = useMemo(() => sortResources(filtered, sortOption), [filtered, sortOption]);
  const pages = pageCountOf(filtered.length);
  // A page beyond the last one (after deletions) shows the last page instead.
  const page = clampPage(storedPage, filtered.length);
  const pageList = useMemo(() => pageSlice(sorted, page), [sorted, page]);
  const selectedResources = useMemo(() => {
    const chosen = new Set(selection);
    return working.filter((resource) => chosen.has(resource.id));
  }, [working, selection]);
  // Each resource record keeps its preview data, so a card whose resource
  // is unchanged gets the same props and is not drawn again.
  const [previews] = useState(() => new WeakMap<Resource, PreviewMetadata>());
  const previewMap = useMemo(() => {
    const map = new Map<string, PreviewMetadata>();
    for (const resource of pageList) {
      let preview = previews.get(resource);
      if (!preview) {
        preview = previewMetadataOf(resource);
        previews.set(resource, preview);
      }
      map.set(resource.id, preview);
    }
    return map;
  }, [pageList, previews]);
  const selectionSet = useMemo(() => new Set(selection), [selection]);

  // Flow A: the space's playlists. The playlist calls need a member's session: a visitor
  // of the public page asks for none and sees no playlist section.
  useEffect(() => {
    let live = true;
    if (!spaceId || isPublic) {
      Promise.resolve().then(() => live && setPlaylists([]));
      return () => {
        live = false;
      };
    }
    spaceService.listPlaylists(spaceId).then(
      (list) => live && setPlaylists(list ?? []),
      () => live && setPlaylists([]),
    );
    return () => {
      live = false;
    };
  }, [spaceId, isPublic]);

  // Flow B: the selected playlist with its ordered resources.
  useEffect(() => {
    if (!spaceId || !isPlaylistFilter(selectedFilter)) return;
    let live = true;
    spaceService.getPlaylist(spaceId, playlistIdOf(selectedFilter)).then(
      (playlist) => live && setLoaded(playlist ?? null),
      () => live && setLoaded(null),
    );
    return () => {
      live = false;
    };
  }, [spaceId, selectedFilter, playlistsVersion]);

  const refreshPlaylists = useCallback(() => {
    if (!spaceId) return;
    spaceService.listPlaylists(spaceId).then(
      (list) => setPlaylists(list ?? []),
      () => setPlaylists([]),
    );
    setPlaylistsVersion((version) => version + 1);
  }, [spaceId]);

  const refreshSpace = useCallback(async () => {
    if (!spaceId) return;
    try {
      await dispatch(spaceThunks.getSpaceById({ spaceId })).unwrap();
    } catch {
      // The previous record stays.
    }
  }, [dispatch, spaceId]);

  const goToPage = (next: number) => {
    if (next < 1 || next > pages) return;
    setPageState({ key: pageKey, page: next });
    window.scrollTo({ top: 0, behavior: 'smooth' });
  };

  const endSelection = () => {
    setSelection([]);
    onSelectModeChange(false);
  };

  const toggleSelect = useCallback((resourceId: string) => {
    setSelection((current) =>
      current.includes(resourceId)
        ? current.filter((id) => id !== resourceId)
        : [...current, resourceId],
    );
  }, []);

  const onPlaylistSelect = useCallback((playlistId: string) => {
    setSelectedFilter(playlistFilter(playlistId));
  }, []);

  // Flow D.
  const createPlaylist = async (rawName: string) => {
    const name = rawName.trim();
    if (!name || !spaceId) return;
    try {
      const created = await spaceService.createPlaylist(spaceId, { name });
      setPlaylists((list) => [...list, created]);
      refreshPlaylists();
    } catch (error) {
      toast.error('Failed to create playlist');
      throw error;
    }
  };

  // Flow E.
  const renamePlaylist = async (playlistId: string, rawName: string) => {
    const name = rawName.trim();
    if (!name || !spaceId) return;
    try {
      const updated = await spaceService.updatePlaylist(spaceId, playlistId, { name });
      toast.success('Playlist renamed');
      setPlaylists((list) =>
        list.map((p) => (p.id === playlistId ? { ...p, name: updated?.name ?? name } : p)),
      );
      refreshPlaylists();
    } catch {
      toast.error('Failed to rename playlist');
    }
  };

  // Flow F.
  const deletePlaylist = async () => {
    const target = playlistTarget;
    if (!target) return;
    setPlaylistDeleting(true);
    if (spaceId) {
      if (selectedFilter === playlistFilter(target.id)) setSelectedFilter('all');
      try {
        await spaceService.deletePlaylist(spaceId, target.id);
        toast.success('Playlist deleted');
        setPlaylists((list) => list.filter((p) => p.id !== target.id));
        refreshPlaylists();
        await refreshSpace();
      } catch {
        toast.error('Failed to delete playlist');
      }
    }
    setPlaylistTarget(null);
    setPlaylistDeleting(false);
  };

  // Flow G.
  const onPlaylistMenuItem = async (playlist: Playlist) => {
    setPlaylistsMenuAnchor(null);
    if (!spaceId) return;
    if (allInPlaylist(selectedResources, playlist.id)) {
      const ids = selectedResources.map((resource) => resource.id);
      try {
        await Promise.all(
          ids.map((id) => spaceService.removeResourceFromPlaylist(spaceId, playlist.id, id)),
        );
      } catch {
        toast.error('Failed to remove from playlist');
        return;
      }
      toast.success(`Removed ${ids.length} item(s) from playlist`);
      endSelection();
      refreshPlaylists();
      await refreshSpace();
      return;
    }
    if (selection.length === 0) return;
    const ids = [...selection];
    try {
      const answer = await spaceService.addResourcesToPlaylist(spaceId, playlist.id, ids);
      toast.success(`Added ${ids.length} item(s) to playlist`);
      endSelection();
      setPlaylists((list) =>
        list.map((p) =>
          p.id === playlist.id
            ? {
                ...p,
                resourceCount: Array.isArray(answer?.resources)
                  ? answer.resources.length
                  : (p.resourceCount ?? 0) + ids.length,
              }
            : p,
        ),
      );
      refreshPlaylists();
      await refreshSpace();
    } catch {
      toast.error('Failed to add to playlist');
    }
  };

  // Flow H: one deletion at a time, stopping at the first failure.
  const bulkDelete = async () => {
    const ids = [...selection];
    if (ids.length === 0) return;
    setBulkDeleting(true);
    const deleted = await deleteInTurn(ids, (id) =>
      dispatch(resourceThunks.deleteResource(id)).unwrap(),
    );
    if (deleted.length > 0) dropFromWorking(deleted);
    if (deleted.length === ids.length) {
      endSelection();
      setBulkDeleteOpen(false);
      toast.success(`Deleted ${ids.length} resource${ids.length === 1 ? '' : 's'}`);
    } else {
      // What went is gone from the selection, so trying again deletes the rest.
      const gone = new Set(deleted);
      setSelection((current) => current.filter((id) => !gone.has(id)));
      toast.error(
        `Failed to delete some resources: ${deleted.length} of ${ids.length} deleted, the rest kept`,
      );
    }
    setBulkDeleting(false);
  };

  // Flow I.
  const deleteOne = useCallback(
    async (resourceId: string) => {
      try {
        await dispatch(resourceThunks.deleteResource(resourceId)).unwrap();
        dropFromWorking([resourceId]);
      } catch {
        toast.error('Failed to delete resource');
      }
    },
    [dispatch, dropFromWorking],
  );

  // Flow J.
  const cloneSpace = async () => {
    setCloneOpen(false);
    if (!spaceId || !currentUser?.id) {
      toast.error('Please log in to clone this space');
      return;
    }
    try {
      const clone = await dispatch(
        spaceThunks.cloneSpace({ spaceId, userId: currentUser.id }),
      ).unwrap();
      toast.success('Space cloned successfully!');
      navigate(`/open-space/${encodeURIComponent(clone.id)}`);
    } catch (error) {
      toast.error(errorText(error, 'Failed to clone space'));
    }
  };

  if (!currentSpace) {
    return (
      <div className="no-space-message">
        You do not have the permissions to open this space. Please contact the space owner.
      </div>
    );
  }

  const tileProps = {
    onDelete: deleteOne,
    setViewType,
    setSelectedLink,
    onResourceSelect,
    isPublic,
    selectMode,
    onToggleSelect: toggleSelect,
  };

  const busyDialog = bulkDeleting || playlistDeleting;
  const selectedCount = selection.length;

  return (
    <div className="resource-gallery">
      <div className="resource-gallery-layout">
        <div className={`filters-panel${openSidebar ? ' filters-open' : ''}`}>
          <ResourceFilterSidebar
            selectedCategory={selectedFilter}
            onCategoryChange={setSelectedFilter}
            counts={counts}
            totalCount={tagList.length}
            playlists={playlists}
            selectedPlaylistCount={isPlaylistFilter(selectedFilter) ? filtered.length : undefined}
            onCreatePlaylist={isPublic ? undefined : createPlaylist}
            onEditPlaylist={isPublic ? undefined : renamePlaylist}
            onRequestDeletePlaylist={
              isPublic ? undefined : (id, name) => setPlaylistTarget({ id, name })
            }
            showPlaylists={!isPublic}
            tags={tags}
            selectedTags={selectedTags}
            onTagClick={(tag) => setSelectedTags((current) => (current[0] === tag ? [] : [tag]))}
          />
        </div>
        {openSidebar ? (
          <div className="filters-overlay" onClick={() => setOpenSideBar(false)} />
        ) : null}
        <div className="resource-grid-container">
          <div style={{ marginBottom: 20 }}>
            <div
              style={{
                display: 'flex',
                flexWrap: 'wrap',
                alignItems: 'center',
                justifyContent: 'flex-end',
                gap: 12,
              }}
            >
              <Stack direction="row" spacing={2}>
                <div className="resource-gallery-space-actions">
                  <IconButton
                    size="small"
                    className="resource-gallery-space-action-btn"
                    aria-label="Clone space"
                    title="Clone space"
                    onClick={() => setCloneOpen(true)}
                  >
                    <AddToPhotos sx={{ fontSize: 20 }} />
                  </IconButton>
                  {owner && !isPublic ? (
                    <IconButton
                      size="small"
                      className={`resource-gallery-space-action-btn${settingsToggle ? ' settings-active' : ''}`}
                      aria-label="Space settings"
                      title="Space settings"
                      onClick={() => {
                        setSettingsToggle((value) => !value);
                        onSpaceSettings?.();
                      }}
                    >
                      <Settings sx={{ fontSize: 20 }} />
                    </IconButton>
                  ) : null}
                </div>
                {pages > 1 ? (
                  <Stack direction="row" spacing={1} alignItems="center">
                    <Typography
                      variant="body2"
                      sx={{ fontSize: '1rem', color: 'rgba(255,255,255,0.7)', userSelect: 'none' }}
                    >
                      {pageRangeText(page, filtered.length)}
                    </Typography>
                    <IconButton
                      aria-label="Previous page"
                      disabled={page <= 1}
                      onClick={() => goToPage(page - 1)}
                      sx={{ color: '#fff', '&.Mui-disabled': { opacity: 0.3, color: '#fff' } }}
                    >
                      <ChevronLeft />
                    </IconButton>
                    <IconButton
                      aria-label="Next page"
                      disabled={page >= pages}
                      onClick={() => goToPage(page + 1)}
                      sx={{ color: '#fff', '&.Mui-disabled': { opacity: 0.3, color: '#fff' } }}
                    >
                      <ChevronRight />
                    </IconButton>
                  </Stack>
                ) : null}
              </Stack>
            </div>
          </div>

          {!isPublic && selectMode && selectedCount > 0 ? (
            <div className="resource-gallery-selection-bar">
              <span className="resource-gallery-selection-bar-count">{selectedCount} selected</span>
              <Button
                size="small"
                className="resource-gallery-selection-bar-btn"
                startIcon={<PlaylistAdd />}
                endIcon={<ArrowDropDown sx={{ fontSize: 20 }} />}
                aria-haspopup="menu"
                onClick={(event) => setPlaylistsMenuAnchor(event.currentTarget)}
              >
                Playlists
              </Button>
              <Button
                size="small"
                className="resource-gallery-selection-bar-btn"
                startIcon={<Delete />}
                onClick={() => setBulkDeleteOpen(true)}
              >
                Delete
              </Button>
              <Button
                size="small"
                className="resource-gallery-selection-bar-btn"
                onClick={endSelection}
              >
                Clear
              </Button>
            </div>
          ) : null}

          <Menu
            anchorEl={playlistsMenuAnchor}
            open={playlistsMenuAnchor !== null}
            onClose={() => setPlaylistsMenuAnchor(null)}
            slotProps={{ paper: { sx: { background: '#1a1a1a', color: '#fff', minWidth: 200 } } }}
          >
            {playlists.length === 0 ? (
              <MenuItem disabled>No playlists yet</MenuItem>
            ) : (
              playlists.map((playlist) => {
                const removing = allInPlaylist(selectedResources, playlist.id);
                return (
                  <MenuItem key={playlist.id} onClick={() => void onPlaylistMenuItem(playlist)}>
                    {removing ? <Check sx={{ color: '#06e19e', mr: 1 }} fontSize="small" /> : null}
                    {removing ? 'Remove from' : 'Add to'}&nbsp;{playlist.name}
                    {playlist.resourceCount != null ? (
                      <Typography component="span" variant="caption" sx={{ opacity: 0.7, ml: 1 }}>
                        ({playlist.resourceCount})
                      </Typography>
                    ) : null}
                  </MenuItem>
                );
              })
            )}
          </Menu>

          <Dialog
            open={bulkDeleteOpen}
            onClose={() => !busyDialog && setBulkDeleteOpen(false)}
            slotProps={dialogPaper}
          >
            <DialogTitle>Delete Resources</DialogTitle>
            <DialogContent>
              <DialogContentText sx={{ color: '#fff' }}>
                Delete {selectedCount} selected resource{selectedCount === 1 ? '' : 's'}? This
                cannot be undone.
              </DialogContentText>
            </DialogContent>
            <DialogActions>
              <Button
                sx={cancelSx}
                disabled={bulkDeleting}
                onClick={() => setBulkDeleteOpen(false)}
              >
                Cancel
              </Button>
              <Button
                variant="contained"
                color="error"
                disabled={bulkDeleting}
                startIcon={
                  bulkDeleting ? <CircularProgress size={16} color="inherit" /> : <Delete />
                }
                onClick={() => void bulkDelete()}
              >
                {bulkDeleting ? 'Deleting…' : 'Delete'}
              </Button>
            </DialogActions>
          </Dialog>

          <Dialog
            open={playlistTarget !== null}
            onClose={() => !playlistDeleting && setPlaylistTarget(null)}
            slotProps={dialogPaper}
          >
            <DialogTitle>Delete playlist?</DialogTitle>
            <DialogContent>
              <DialogContentText sx={{ color: '#fff' }}>
                Delete playlist &quot;{playlistTarget?.name ?? ''}&quot;? Resources in the space are
                not deleted.
              </DialogContentText>
            </DialogContent>
            <DialogActions>
              <Button
                sx={cancelSx}
                disabled={playlistDeleting}
                onClick={() => setPlaylistTarget(null)}
              >
                Cancel
              </Button>
              <Button
                variant="contained"
                color="error"
                disabled={playlistDeleting}
                startIcon={
                  playlistDeleting ? <CircularProgress size={16} color="inherit" /> : <Delete />
                }
                onClick={() => void deletePlaylist()}
              >
                {playlistDeleting ? 'Deleting…' : 'Delete'}
              </Button>
            </DialogActions>
          </Dialog>

          <Dialog
            open={cloneOpen}
            onClose={() => setCloneOpen(false)}
            aria-labelledby="resource-gallery-clone-title"
            slotProps={dialogPaper}
          >
            <DialogTitle id="resource-gallery-clone-title">Clone this space?</DialogTitle>
            <DialogContent>
              <DialogContentText sx={{ color: 'rgba(255,255,255,0.8)' }}>
                This will create a copy of this space in your account. You can then edit and manage
                it independently.
              </DialogContentText>
            </DialogContent>
            <DialogActions>
              <Button sx={cancelSx} onClick={() => setCloneOpen(false)}>
                Cancel
              </Button>
              <Button variant="contained" autoFocus onClick={() => void cloneSpace()}>
                Clone
              </Button>
            </DialogActions>
          </Dialog>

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
                  onPlaylistSelect={isPublic ? undefined : onPlaylistSelect}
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
