import { Suspense, useCallback, useEffect, useRef, useState } from 'react';
import toast from 'react-hot-toast';
import { useLocation, useNavigate, useParams } from 'react-router';
import { useAppDispatch, useAppSelector } from '../../app/hooks';
import { ResourceWorkspace } from '../../app/slots';
import type { ViewType } from '../../data/analysis/views';
import { clearMemory } from '../../data/memory/memorySlice';
import type { Resource } from '../../data/records';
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
import './space/spacePage.css';

/** The screen of one space: its gallery, or the workspace of one of its resources. */
export default function SpacePage({ isPublic }: { isPublic: boolean }) {
  const { spaceId = '', resourceId } = useParams();
  const { search } = useLocation();
  const navigate = useNavigate();
  const dispatch = useAppDispatch();

  const currentSpace = useAppSelector((state) => state.spaces.currentSpace);
  const currentResource = useAppSelector((state) => state.resources.currentResource);
  const currentUser = useAppSelector((state) => state.user.currentUser);

  const isOwner = !!currentSpace && !!currentUser?.id && currentUser.id === currentSpace.user?.id;

  const [viewType, setViewType] = useState<ViewType>('resource');
  const [selectedLink, setSelectedLink] = useState('');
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
  const openedResourceIdRef = useRef('');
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

  // The resource and the view that the route names. The store reset and the
  // view change run together after the effect, in one batch.
  const sharingSetting = currentSpace?.sharingSetting;
  useEffect(() => {
    if (!currentSpace) return;
    const resources = currentSpace.resources ?? [];
    const apply = (resource: Resource | null, view: ViewType | null, link: string | null) =>
      queueMicrotask(() => {
        if (!mountedRef.current) return;
        if (link !== null) setSelectedLink(link);
        if (view) {
          dispatch(clearAllAnalyses());
          dispatch(clearMemory());
          dispatch(setCurrentResource(resource));
          setViewType(view);
        }
      });
    if (resourceId) {
      const found = resources.find((resource) => resource.id === resourceId);
      if (!found) return;
      const opened = openedResourceIdRef.current !== resourceId;
      openedResourceIdRef.current = resourceId;
      apply(found, opened ? 'mindmap' : null, found.link ?? '');
      return;
    }
    openedResourceIdRef.current = '';
    const firstLink = resources.length > 0 && !selectedLink ? (resources[0]!.link ?? '') : null;
    apply(null, 'resource', firstLink);
  }, [dispatch, currentSpace, sharingSetting, selectedLink, resourceId]);

  useLearningPath({
    spaceId,
    viewType,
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
          currentView={viewType}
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
        {isLoadingSpace ? (
          <div className="loading-container">
            <div className="loading-spinner" role="progressbar" aria-label="Loading space" />
          </div>
        ) : viewType === 'resource' ? (
          <ResourceGallery
            setViewType={setViewType}
            setSelectedLink={setSelectedLink}
            onResourceSelect={goToResource}
            isPublic={isPublic}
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
        ) : (
          <Suspense
            fallback={
              <div className="loading-container">
                <div className="loading-spinner" role="progressbar" aria-label="Loading resource" />
              </div>
            }
          >
            <ResourceWorkspace
              key={selectedLink}
              userSpace={currentSpace}
              selectedLink={selectedLink}
              viewType={viewType}
              setViewType={setViewType}
              isPublic={isPublic}
              accessToken={accessToken}
              leftPanelWidth={leftPanelWidth}
              onLeftPanelWidthChange={setLeftPanelWidth}
              rightPanelOpen={rightPanelOpen}
              onOpenRightPanel={() => setRightPanelOpen(true)}
              onCloseRightPanel={() => setRightPanelOpen(false)}
              onDeleteResource={onDeleteResource}
              setSelectedLink={setSelectedLink}
              mindmapGraphTab={mindmapGraphTab}
              onMindmapGraphTabChange={setMindmapGraphTab}
              onSpaceSettings={onSpaceSettings}
            />
          </Suspense>
        )}
      </div>
    </div>
  );
}
