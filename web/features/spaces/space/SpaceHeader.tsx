import type { ViewType } from '../../../data/analysis/views';
import { GalleryHeaderBar } from './GalleryHeaderBar';
import { ResourceBreadcrumb, type HeaderResource } from './ResourceBreadcrumb';
import { SpaceActionBar } from './SpaceActionBar';
import type { GalleryChoices } from './useSpaceChoices';

export { sortOptionLabels, type SortOption } from './sortOptions';
export type { HeaderResource } from './ResourceBreadcrumb';

/** The space as the header shows it. */
export interface HeaderSpace {
  id: string;
  name: string | null;
  isPublic: boolean;
  /** Opens the space's editor. */
  onEdit: () => void;
}

export interface SpaceHeaderProps {
  currentView: ViewType;
  onViewTypeChange: (view: ViewType, options?: { graphTab?: string }) => void;
  space: HeaderSpace;
  resource: HeaderResource;
  gallery: GalleryChoices;
}

/** The bar at the top of the space page: the space's face over the gallery, the resource's over the workspace. */
export function SpaceHeader({
  currentView,
  onViewTypeChange,
  space,
  resource,
  gallery,
}: SpaceHeaderProps) {
  const actionBar = (
    <div className="map-title">
      <SpaceActionBar
        viewType={currentView}
        onEdit={space.onEdit}
        spaceId={space.id}
        isPublic={space.isPublic}
      />
    </div>
  );

  if (currentView === 'resource') {
    return (
      <GalleryHeaderBar
        spaceName={space.name}
        isPublic={space.isPublic}
        gallery={gallery}
        actionBar={actionBar}
      />
    );
  }
  return (
    <div className="map-header">
      {(space.name || resource.title) && (
        <ResourceBreadcrumb
          spaceName={space.name}
          resource={resource}
          onBack={() => onViewTypeChange('resource')}
        />
      )}
      {actionBar}
    </div>
  );
}
