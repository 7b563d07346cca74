import { ScreenPlaceholder } from '../../app/components/ScreenPlaceholder';
import type { ViewType } from '../../data/analysis/views';
import type { Space } from '../../data/records';

export interface ResourceWorkspaceProps {
  selectedLink: string;
  userSpace: Space | null;
  viewType: ViewType;
  setViewType: (view: ViewType) => void;
  isPublic?: boolean;
  accessToken?: string;
  leftPanelWidth?: number;
  onLeftPanelWidthChange?: (width: number) => void;
  rightPanelOpen?: boolean;
  onOpenRightPanel?: (tab?: string) => void;
  onCloseRightPanel?: () => void;
  onDeleteResource?: (resourceId?: string) => void;
}

/** The workspace of one open resource: its preview, the analysis views and the notes panel. */
export default function ResourceWorkspace({ selectedLink, viewType }: ResourceWorkspaceProps) {
  return (
    <ScreenPlaceholder screen="ResourceWorkspace" title="Resource">
      <p data-link={selectedLink} data-view={viewType} />
    </ScreenPlaceholder>
  );
}
