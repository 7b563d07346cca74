import type { ViewType } from '../../../data/analysis/views';

export interface ResourceGalleryProps {
  viewMode: 'card' | 'list';
  sortOption: 'date-desc' | 'date-asc' | 'title-asc' | 'title-desc';
  selectMode: boolean;
  onSelectModeChange: (selectMode: boolean) => void;
  openSidebar: boolean;
  setOpenSideBar: (open: boolean) => void;
  onSpaceSettings: () => void;
  isPublic?: boolean;
  onResourceSelect: (resourceId: string) => void;
  setViewType: (view: ViewType) => void;
  setSelectedLink: (link: string) => void;
}

/** The space's resources as cards or rows, with their filters. */
export default function ResourceGallery({ viewMode }: ResourceGalleryProps) {
  return <div className="resource-gallery" data-view-mode={viewMode} />;
}
