import { useCallback, useEffect, useMemo, useState } from 'react';
import { selectCurrentUser, useAppSelector } from '../../../data/hooks';
import type { Playlist, Resource } from '../../../data/records';
import { getPlaylistOf, listPlaylistsOf } from '../../../data/spaces/playlistService';
import { selectCurrentSpace } from '../../../data/spaces/spacesSlice';
import {
  clampPage,
  filteredResources,
  pageCount as pageCountOf,
  pageSlice,
  previewMetadataOf,
  sortResources,
  tagCounts,
  tagFiltered,
  typeCounts,
  type PreviewMetadata,
  type SortOption,
} from './galleryDerivations';
import { isPlaylistFilter, playlistIdOf } from './resourceFilters';

const noResources: Resource[] = [];

export interface GalleryStateOptions {
  sortOption: SortOption;
  selectMode: boolean;
  isPublic: boolean;
  /** The share token of the public page: the playlists are read through the space's share link. */
  accessToken?: string;
}

export type GalleryState = ReturnType<typeof useGalleryState>;

/**
 * The gallery's filters, page, selection and playlists, and what follows from
 * them: the resources of the current page with their preview data.
 */
export function useGalleryState({
  sortOption,
  selectMode,
  isPublic,
  accessToken,
}: GalleryStateOptions) {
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

  // The public page reads the playlists through the share link; without a
  // token they are read with the visitor's session, as the space is.
  const token = isPublic ? accessToken || null : null;

  // Flow A: the space's playlists.
  useEffect(() => {
    let live = true;
    if (!spaceId) {
      Promise.resolve().then(() => live && setPlaylists([]));
      return () => {
        live = false;
      };
    }
    listPlaylistsOf(spaceId, token).then(
      (list) => live && setPlaylists(list ?? []),
      () => live && setPlaylists([]),
    );
    return () => {
      live = false;
    };
  }, [spaceId, token]);

  // Flow B: the selected playlist with its ordered resources.
  useEffect(() => {
    if (!spaceId || !isPlaylistFilter(selectedFilter)) return;
    let live = true;
    getPlaylistOf(spaceId, playlistIdOf(selectedFilter), token).then(
      (playlist) => live && setLoaded(playlist ?? null),
      () => live && setLoaded(null),
    );
    return () => {
      live = false;
    };
  }, [spaceId, selectedFilter, playlistsVersion, token]);

  const refreshPlaylists = useCallback(() => {
    if (!spaceId) return;
    listPlaylistsOf(spaceId, token).then(
      (list) => setPlaylists(list ?? []),
      () => setPlaylists([]),
    );
    setPlaylistsVersion((version) => version + 1);
  }, [spaceId, token]);

  const goToPage = (next: number) => {
    if (next < 1 || next > pages) return;
    setPageState({ key: pageKey, page: next });
    window.scrollTo({ top: 0, behavior: 'smooth' });
  };

  const toggleSelect = useCallback((resourceId: string) => {
    setSelection((current) =>
      current.includes(resourceId)
        ? current.filter((id) => id !== resourceId)
        : [...current, resourceId],
    );
  }, []);

  return {
    currentSpace,
    currentUser,
    spaceId,
    owner,
    dropFromWorking,
    selectedFilter,
    setSelectedFilter,
    selectedTags,
    setSelectedTags,
    playlists,
    setPlaylists,
    refreshPlaylists,
    selection,
    setSelection,
    toggleSelect,
    selectionSet,
    selectedResources,
    tags,
    tagList,
    counts,
    filtered,
    pages,
    page,
    goToPage,
    pageList,
    previewMap,
  };
}
