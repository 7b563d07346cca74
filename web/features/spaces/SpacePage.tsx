import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import toast from 'react-hot-toast';
import { Outlet, useLocation, useNavigate, useParams } from 'react-router';
import { useAppDispatch, useAppSelector } from '../../data/hooks';
import type { ViewType } from '../../data/analysis/views';
import { clearMemory } from '../../data/memory/memorySlice';
import { clearAllAnalyses, setCurrentResource } from '../../data/resources/resourceSlice';
import { resourceThunks } from '../../data/resources/resourceThunks';
import { spaceThunks } from '../../data/spaces/spaceThunks';
import ResourceGallery from './gallery/ResourceGallery';
import { SpaceEditor } from './space/editor/SpaceEditor';
import { SpaceHeader, type SortOption } from './space/SpaceHeader';
import {
  nextHeldToken,
  queryToken,
  resourcePath,
  spacePath,
  type HeldToken,
} from './space/spacePaths';
import { useLearningPath } from './space/useLearningPath';
import type { RouteResourceStatus, SpaceOutletContext, SpaceWorkspace } from './spaceOutlet';
import './space/spacePage.css';
import { LoadingSpinner } from '../../shared/components/LoadingSpinner';

/**
 * The screen of one space: its header over the screen its route's child
 * shows, the gallery or the workspace of the resource the address names.
 * Opening a resource is going to its address; the page resets the analysis
 * state for it once the address names it.
 */
export default function SpacePage({
  isPublic,
  workspace,
}: {
  isPublic: boolean;
  /** The workspace shown at a resource's address. */
  workspace: SpaceWorkspace;
}) {
  const { spaceId = '', resourceId } = useParams();
  const { search } = useLocation();
  const navigate = useNavigate();
  const dispatch = useAppDispatch();

  const currentSpace = useAppSelector((state) => state.spaces.currentSpace);
  const currentResource = useAppSelector((state) => state.resources.currentResource);
  const currentUser = useAppSelector((state) => state.user.currentUser);

  const isOwner = !!currentSpace && !!currentUser?.id && currentUser.id === currentSpace.user?.id;

  // The workspace's view while a resource is open; "resource" once the
  // gallery has been asked for.
  const [viewType, setViewType] = useState<ViewType>('mindmap');
  const [resourceViewMode, setResourceViewMode] = useState<'card' | 'list'>('card');
  const [selectMode, setSelectMode] = useState(false);
  const [resourceSortOption, setResourceSortOption] = useState<SortOption>('date-desc');
  const [isEditingSpace, setIsEditingSpace] = useState(false);
  const [isLoadingSpace, setIsLoadingSpace] = useState(false);
  const [leftPanelWidth, setLeftPanelWidth] = useState(400);
  const [rightPanelOpen, setRightPanelOpen] = useState(false);
  const [mindmapGraphTab, setMindmapGraphTab] = useState('signal');
  const [isEditingResourceTitle, setIsEditingResourceTitle] = useState(false);
  const [resourceTitleEditValue, setResourceTitleEditValue] = useState(
    currentResource?.title ?? '',
  );
  const [openResourceSideBar, setOpenResourceSideBar] = useState(false);
  const [heldToken, setHeldToken] = useState<HeldToken>(() => ({
    spaceId,
    token: queryToken(search),
  }));
  // The share token: taken from the query, kept while the space stays.
  const nextToken = nextHeldToken(heldToken, spaceId, search);
  if (nextToken !== heldToken) setHeldToken(nextToken);
  const accessToken = nextToken.token;

  const loadingSpaceIdRef = useRef('');
  // The resource the analysis state was last reset for: the workspace waits
  // for it. The address alone says which resource is open.
  const openedResourceIdRef = useRef('');
  const [openedResourceId, setOpenedResourceId] = useState('');
  if (!resourceId && openedResourceId) setOpenedResourceId('');
  const mountedRef = useRef(true);
  useEffect(() => {
    mountedRef.current = true;
    return () => {
      mountedRef.current = false;
    };
  }, []);

  // Loading the space, with the token the query holds at this moment.
  useEffect(() => {
    if (!spaceId || loadingSpaceIdRef.current === spaceId) return;
    loadingSpaceIdRef.current = spaceId;
    setIsLoadingSpace(true);
    const token = queryToken(search);
    dispatch(spaceThunks.getSpaceById(token ? { spaceId, token } : { spaceId }))
      .unwrap()
      .catch(() => {
        if (mountedRef.current) toast.error('Failed to load space');
      })
      .finally(() => {
        if (loadingSpaceIdRef.current !== spaceId) return;
        loadingSpaceIdRef.current = '';
        if (mountedRef.current) setIsLoadingSpace(false);
      });
  }, [dispatch, spaceId, search]);

  // The resource the address names: once it is in the loaded space, the
  // analysis state is reset for it and it opens in the map view, every way of
  // opening it alike (a card, the directory, a typed or shared address). The
  // gallery's address clears it. Before paint, so that the workspace mounts
  // on the reset state.
  const sharingSetting = currentSpace?.sharingSetting;
  const routeResource = resourceId
    ? currentSpace?.resources?.find((resource) => resource.id === resourceId)
    : undefined;
  useLayoutEffect(() => {
    if (!currentSpace) return;
    if (resourceId) {
      if (!routeResource || openedResourceIdRef.current === resourceId) return;
      openedResourceIdRef.current = resourceId;
      dispatch(clearAllAnalyses());
      dispatch(clearMemory());
      dispatch(setCurrentResource(routeResource));
      setOpenedResourceId(resourceId);
      setViewType('mindmap');
      return;
    }
    openedResourceIdRef.current = '';
    dispatch(clearAllAnalyses());
    dispatch(clearMemory());
    dispatch(setCurrentResource(null));
  }, [dispatch, currentSpace, sharingSetting, resourceId, routeResource]);

  const resourceStatus: RouteResourceStatus =
    !routeResource || viewType === 'resource'
      ? 'absent'
      : openedResourceId === resourceId
        ? 'open'
        : 'opening';
  const shownView: ViewType = resourceStatus === 'absent' ? 'resource' : viewType;

  useLearningPath({
    spaceId,
    viewType: shownView,
    isPublic,
    hasLearningPath: !!currentSpace?.learningPath,
  });

  // The title editor follows the resource's title while it is closed.
  const currentTitle = currentResource?.title ?? '';
  const [followedTitle, setFollowedTitle] = useState(currentTitle);
  if (!isEditingResourceTitle && followedTitle !== currentTitle) {
    setFollowedTitle(currentTitle);
    setResourceTitleEditValue(currentTitle);
  }

  const goToSpace = useCallback(
    () => navigate(spacePath(spaceId, isPublic, accessToken)),
    [navigate, spaceId, isPublic, accessToken],
  );
  const goToResource = useCallback(
    (id: string) => navigate(resourcePath(spaceId, id, isPublic, accessToken)),
    [navigate, spaceId, isPublic, accessToken],
  );

  // The gallery is the space's own address; asked for, it is shown at once,
  // while the address follows.
  const onViewTypeChange = (view: ViewType, options?: { graphTab?: string }) => {
    setViewType(view);
    if (options?.graphTab !== undefined) setMindmapGraphTab(options.graphTab);
    setIsEditingSpace(false);
    if (view === 'resource') goToSpace();
  };

  const deleteResource = async (id?: string) => {
    const target = id ?? currentResource?.id;
    if (!target || !spaceId) return;
    try {
      await dispatch(resourceThunks.deleteResource(target)).unwrap();
      toast.success('Resource deleted');
      await dispatch(spaceThunks.getSpaceById({ spaceId })).unwrap();
      if (target === currentResource?.id && mountedRef.current) goToSpace();
    } catch {
      toast.error('Failed to delete resource');
    }
  };

  const saveResourceTitle = async () => {
    const value = resourceTitleEditValue.trim();
    const resource = currentResource;
    if (!resource?.id || value === (resource.title ?? '')) {
      setIsEditingResourceTitle(false);
      return;
    }
    try {
      const updated = await dispatch(
        resourceThunks.updateResource({ resourceId: resource.id, updates: { title: value } }),
      ).unwrap();
      dispatch(setCurrentResource(updated));
      toast.success('Title updated');
    } catch {
      toast.error('Failed to update title');
    }
    if (mountedRef.current) setIsEditingResourceTitle(false);
  };

  const canDelete = !isPublic && isOwner && !!currentResource?.id;
  const onDeleteResource = canDelete ? deleteResource : undefined;
  const onSpaceSettings = !isPublic && isOwner ? () => setIsEditingSpace(true) : undefined;

  const outlet: SpaceOutletContext = {
    gallery: (
      <ResourceGallery
        setViewType={setViewType}
        onResourceSelect={goToResource}
        isPublic={isPublic}
        accessToken={isPublic ? accessToken : undefined}
        viewMode={resourceViewMode}
        onViewModeChange={setResourceViewMode}
        selectMode={selectMode}
        onSelectModeChange={setSelectMode}
        sortOption={resourceSortOption}
        onSortOptionChange={setResourceSortOption}
        openSidebar={openResourceSideBar}
        setOpenSideBar={setOpenResourceSideBar}
        onSpaceSettings={onSpaceSettings}
      />
    ),
    resourceStatus,
    Workspace: workspace,
    workspace: {
      userSpace: currentSpace,
      viewType,
      setViewType,
      isPublic,
      accessToken,
      leftPanelWidth,
      onLeftPanelWidthChange: setLeftPanelWidth,
      rightPanelOpen,
      onOpenRightPanel: () => setRightPanelOpen(true),
      onCloseRightPanel: () => setRightPanelOpen(false),
      onDeleteResource,
      mindmapGraphTab,
      onMindmapGraphTabChange: setMindmapGraphTab,
      onSpaceSettings,
    },
  };

  return (
    <div
      className="space-layout-container"
      data-screen="SpacePage"
      data-space-id={spaceId}
      data-resource-id={resourceId ?? ''}
      data-public={String(isPublic)}
    >
      <div className="space-layout">
        <SpaceHeader
          currentView={shownView}
          onViewTypeChange={onViewTypeChange}
          onEdit={() => setIsEditingSpace(true)}
          spaceId={spaceId}
          spaceName={currentSpace?.title ?? null}
          contentTitle={currentResource?.title ?? null}
          contentLink={currentResource?.link ?? null}
          isPublic={isPublic}
          resourceViewMode={resourceViewMode}
          onResourceViewModeChange={setResourceViewMode}
          selectMode={selectMode}
          onSelectModeToggle={() => setSelectMode((on) => !on)}
          resourceSortOption={resourceSortOption}
          onResourceSortOptionChange={setResourceSortOption}
          canEditResourceTitle={isOwner && !isPublic && !!currentResource?.id}
          isEditingResourceTitle={isEditingResourceTitle}
          resourceTitleEditValue={resourceTitleEditValue}
          onResourceTitleEditChange={setResourceTitleEditValue}
          onStartEditResourceTitle={() => setIsEditingResourceTitle(true)}
          onSaveResourceTitle={saveResourceTitle}
          onCancelResourceTitle={() => {
            setResourceTitleEditValue(currentResource?.title ?? '');
            setIsEditingResourceTitle(false);
          }}
          setOpenResourceSideBar={setOpenResourceSideBar}
          onDeleteResource={canDelete ? () => void deleteResource() : undefined}
        />
        {isEditingSpace && currentSpace && (
          <div className="space-edit-container">
            <SpaceEditor
              userSpace={currentSpace}
              onDiscover={() => setIsEditingSpace(false)}
              onCancel={() => setIsEditingSpace(false)}
            />
          </div>
        )}
        {isLoadingSpace ? <LoadingSpinner label="Loading space" /> : <Outlet context={outlet} />}
      </div>
    </div>
  );
}
