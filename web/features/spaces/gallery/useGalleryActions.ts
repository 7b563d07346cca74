import { useCallback, useState } from 'react';
import toast from 'react-hot-toast';
import { useAppDispatch } from '../../../data/hooks';
import type { Playlist } from '../../../data/records';
import { resourceThunks } from '../../../data/resources/resourceThunks';
import * as spaceService from '../../../data/spaces/spaceService';
import { spaceThunks } from '../../../data/spaces/spaceThunks';
import { useWriteControl } from '../../../shared/hooks/useWriteControl';
import { deleteInTurn } from '../deleteInTurn';
import { useCloneSpace } from '../useCloneSpace';
import { allInPlaylist } from './galleryDerivations';
import { playlistFilter } from './resourceFilters';
import type { GalleryState } from './useGalleryState';

function errorText(error: unknown, fallback: string): string {
  if (typeof error === 'string' && error) return error;
  if (error && typeof error === 'object' && 'message' in error) {
    const message = (error as { message?: unknown }).message;
    if (typeof message === 'string' && message) return message;
  }
  return fallback;
}

/**
 * What the gallery's buttons and dialogs do to the space, its playlists and
 * its resources, each telling the outcome in a toast; and the open and busy
 * states of the dialogs that confirm them.
 */
export function useGalleryActions(
  gallery: GalleryState,
  onSelectModeChange: (selectMode: boolean) => void,
) {
  const dispatch = useAppDispatch();
  const {
    spaceId,
    selection,
    setSelection,
    selectedResources,
    selectedFilter,
    setSelectedFilter,
    setPlaylists,
    refreshPlaylists,
    dropFromWorking,
  } = gallery;

  const [bulkDeleteOpen, setBulkDeleteOpen] = useState(false);
  const bulkDeletion = useWriteControl();
  const cloning = useCloneSpace(spaceId, (error) => errorText(error, 'Failed to clone space'));
  const [playlistTarget, setPlaylistTarget] = useState<{ id: string; name: string } | null>(null);
  const [playlistDeleting, setPlaylistDeleting] = useState(false);
  const [cloneOpen, setCloneOpen] = useState(false);

  const refreshSpace = useCallback(async () => {
    if (!spaceId) return;
    try {
      await dispatch(spaceThunks.getSpaceById({ spaceId })).unwrap();
    } catch {
      // The previous record stays.
    }
  }, [dispatch, spaceId]);

  const endSelection = () => {
    setSelection([]);
    onSelectModeChange(false);
  };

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
  const togglePlaylist = async (playlist: Playlist) => {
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

  // Flow H: one deletion at a time, stopping at the first failure; a press
  // while one runs deletes nothing more.
  const bulkDelete = () =>
    bulkDeletion.run(async () => {
      const ids = [...selection];
      if (ids.length === 0) return;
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
    });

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

  // Flow J: one copy per press, until the copy is open.
  const cloneSpace = () => cloning.clone(() => setCloneOpen(false));

  return {
    endSelection,
    createPlaylist,
    renamePlaylist,
    deletePlaylist,
    togglePlaylist,
    bulkDelete,
    deleteOne,
    cloneSpace,
    bulkDeleteOpen,
    setBulkDeleteOpen,
    bulkDeleting: bulkDeletion.busy,
    playlistTarget,
    setPlaylistTarget,
    playlistDeleting,
    cloneOpen,
    cloning: cloning.cloning,
    setCloneOpen,
  };
}
