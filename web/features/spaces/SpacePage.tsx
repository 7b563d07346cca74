import { useCallback, useState } from 'react';
import { Outlet, useLocation, useNavigate, useParams } from 'react-router';
import type { ViewType } from '../../data/analysis/views';
import { useAppSelector } from '../../data/hooks';
import ResourceGallery from './gallery/ResourceGallery';
import { SpaceEditor } from './space/editor/SpaceEditor';
import { SpaceHeader } from './space/SpaceHeader';
import { resourcePath, spacePath } from './space/spacePaths';
import { useLearningPath } from './space/useLearningPath';
import { useMounted } from '../../shared/hooks/useMounted';
import { useOpenedResource } from './space/useOpenedResource';
import { useDeleteResource, useResourceTitleEdit } from './space/useResourceEdits';
import { useGalleryChoices, useWorkspacePanels } from './space/useSpaceChoices';
import { useShareToken, useSpaceLoad } from './space/useSpaceLoad';
import type { SpaceOutletContext, SpaceWorkspace } from './spaceOutlet';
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
  const { spaceId = '' } = useParams();
  const { search } = useLocation();
  const navigate = useNavigate();
  const mounted = useMounted();

  const currentSpace = useAppSelector((state) => state.spaces.currentSpace);
  const currentResource = useAppSelector((state) => state.resources.currentResource);
  const currentUser = useAppSelector((state) => state.user.currentUser);
  const isOwner = !!currentSpace && !!currentUser?.id && currentUser.id === currentSpace.user?.id;
  const mayChange = !isPublic && isOwner;

  const accessToken = useShareToken(spaceId, search);
  const isLoadingSpace = useSpaceLoad(spaceId, search, mounted);
  const opened = useOpenedResource(currentSpace);
  const { resourceId, setViewType, shownView } = opened;
  const gallery = useGalleryChoices();
  const panels = useWorkspacePanels();
  const [isEditingSpace, setIsEditingSpace] = useState(false);

  useLearningPath({
    spaceId,
    viewType: shownView,
    isPublic,
    hasLearningPath: !!currentSpace?.learningPath,
  });

  const goToSpace = useCallback(
    () => navigate(spacePath(spaceId, isPublic, accessToken)),
    [navigate, spaceId, isPublic, accessToken],
  );
  const goToResource = useCallback(
    (id: string) => navigate(resourcePath(spaceId, id, isPublic, accessToken)),
    [navigate, spaceId, isPublic, accessToken],
  );
  const titleEdit = useResourceTitleEdit(mayChange && !!currentResource?.id, mounted);
  const deleteResource = useDeleteResource(spaceId, goToSpace, mounted);

  // The gallery is the space's own address; asked for, it is shown at once,
  // while the address follows.
  const onViewTypeChange = (view: ViewType, options?: { graphTab?: string }) => {
    setViewType(view);
    if (options?.graphTab !== undefined) panels.onMindmapGraphTabChange(options.graphTab);
    setIsEditingSpace(false);
    if (view === 'resource') goToSpace();
  };

  const canDelete = mayChange && !!currentResource?.id;
  const onSpaceSettings = mayChange ? () => setIsEditingSpace(true) : undefined;

  const outlet: SpaceOutletContext = {
    gallery: (
      <ResourceGallery
        setViewType={setViewType}
        onResourceSelect={goToResource}
        isPublic={isPublic}
        accessToken={isPublic ? accessToken : undefined}
        viewMode={gallery.viewMode}
        onViewModeChange={gallery.setViewMode}
        selectMode={gallery.selectMode}
        onSelectModeChange={gallery.setSelectMode}
        sortOption={gallery.sortOption}
        onSortOptionChange={gallery.setSortOption}
        openSidebar={gallery.sidebarOpen}
        setOpenSideBar={gallery.setSidebarOpen}
        onSpaceSettings={onSpaceSettings}
      />
    ),
    resourceStatus: opened.status,
    Workspace: workspace,
    workspace: {
      userSpace: currentSpace,
      viewType: opened.viewType,
      setViewType,
      isPublic,
      accessToken,
      ...panels,
      onDeleteResource: canDelete ? deleteResource : undefined,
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
          space={{
            id: spaceId,
            name: currentSpace?.title ?? null,
            isPublic,
            onEdit: () => setIsEditingSpace(true),
          }}
          resource={{
            title: currentResource?.title ?? null,
            link: currentResource?.link ?? null,
            titleEdit,
            onDelete: canDelete ? () => void deleteResource() : undefined,
          }}
          gallery={gallery}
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
