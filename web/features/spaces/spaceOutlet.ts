import type { ComponentType, ReactNode } from 'react';
import type { ViewType } from '../../data/analysis/views';
import type { Space } from '../../data/records';

/** What the space page hands the workspace of one of its resources. */
export interface SpaceWorkspaceProps {
  userSpace: Space | null;
  viewType: ViewType;
  setViewType: (view: ViewType) => void;
  mindmapGraphTab: string;
  onMindmapGraphTabChange: (tab: string) => void;
  /** Opens the space's settings; absent for visitors. */
  onSpaceSettings?: () => void;
  isPublic: boolean;
  accessToken?: string;
  leftPanelWidth: number;
  onLeftPanelWidthChange: (width: number) => void;
  rightPanelOpen: boolean;
  onOpenRightPanel: () => void;
  onCloseRightPanel: () => void;
  onDeleteResource?: (resourceId?: string) => void;
}

/** The workspace of one resource, for the resource id of the address; the route element gives it. */
export type SpaceWorkspace = ComponentType<SpaceWorkspaceProps & { resourceId: string }>;

/**
 * Where the resource the address names stands: not in the shown space (or
 * the gallery was asked for), in it while the page opens it, or open (made
 * the current resource, the analysis state reset for it).
 */
export type RouteResourceStatus = 'absent' | 'opening' | 'open';

/** What the space page gives the screen below its header (its route's child). */
export interface SpaceOutletContext {
  /** The space's gallery, with the choices the header shares. */
  gallery: ReactNode;
  resourceStatus: RouteResourceStatus;
  Workspace: SpaceWorkspace;
  workspace: SpaceWorkspaceProps;
}
