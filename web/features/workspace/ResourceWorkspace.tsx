import { lazy, Suspense, useCallback, useState } from 'react';
import { useAppSelector } from '../../data/hooks';
import type { ViewType } from '../../data/analysis/views';
import type { Resource, Space } from '../../data/records';
import { AnalysisView } from './AnalysisView';
import { ResourcePreview } from './preview/ResourcePreview';
import { SplitLayout } from './SplitLayout';
import { useAnalysisRun } from './useAnalysisRun';
import { useLearningMemory } from './useLearningMemory';
import { usePreviewSync } from './usePreviewSync';
import { ViewTabs } from './ViewTabs';
import { defaultPreviewWidth, expandedPreviewWidth, previewPaneControls } from './workspaceLayout';
import './workspace.css';

export {
  defaultPreviewWidth,
  expandedPreviewWidth,
  maxZoom,
  minZoom,
  zoomStep,
} from './workspaceLayout';

// The notes panel loads the first time it is shown.
const HubRightPanel = lazy(() => import('./notes/HubRightPanel'));

export interface ResourceWorkspaceProps {
  /** The open resource: the one the address names, in `userSpace`. */
  resourceId: string;
  userSpace: Space | null;
  viewType: ViewType;
  setViewType: (view: ViewType) => void;
  /** Which graph the mind map shows; "signal" unless the page says otherwise. */
  mindmapGraphTab?: string;
  onMindmapGraphTabChange?: (tab: string) => void;
  /** Opens the space's settings, for a gallery of the space; absent for visitors. */
  onSpaceSettings?: () => void;
  isPublic?: boolean;
  accessToken?: string;
  leftPanelWidth?: number;
  onLeftPanelWidthChange?: (width: number) => void;
  rightPanelOpen?: boolean;
  onOpenRightPanel?: (tab?: string) => void;
  onCloseRightPanel?: () => void;
  onDeleteResource?: (resourceId?: string) => void;
}

function StatusBar({ phase, progress }: { phase: string; progress: number }) {
  const percent = Number.isFinite(progress) ? progress : 0;
  return (
    <div className="analysis-status-bar" role="status">
      <div className="progress-bar">
        <div className="progress-fill" style={{ width: `${percent}%` }} />
      </div>
      <div className="status-text">
        {phase.charAt(0).toUpperCase() + phase.slice(1)} - {percent}%
      </div>
    </div>
  );
}

/** The working surface of one open resource: preview, analysis views and the notes panel. */
export default function ResourceWorkspace({
  resourceId: routeResourceId,
  userSpace,
  viewType,
  setViewType,
  onMindmapGraphTabChange,
  isPublic = false,
  accessToken,
  leftPanelWidth,
  onLeftPanelWidthChange,
  rightPanelOpen = false,
  onOpenRightPanel,
  onCloseRightPanel,
  onDeleteResource,
}: ResourceWorkspaceProps) {
  const currentResource = useAppSelector((state) => state.resources.currentResource);
  const currentAnalysis = useAppSelector((state) => state.resources.currentAnalysis);

  const [ownLeftWidth, setOwnLeftWidth] = useState(defaultPreviewWidth);
  // The map opens at its natural size, so the zoom buttons start from there.
  const [zoomLevel, setZoomLevel] = useState(1);

  // The link of the pane; a workspace is shown for one resource only.
  const selectedLink =
    userSpace?.resources?.find((resource) => resource.id === routeResourceId)?.link ?? '';

  const effectiveLeftWidth = leftPanelWidth ?? ownLeftWidth;
  const setLeftWidth = onLeftPanelWidthChange ?? setOwnLeftWidth;

  const resourceId = currentResource?.id;
  const sync = usePreviewSync(resourceId);
  const { analysisState, resetPhase, memoryRevision } = useAnalysisRun({
    space: userSpace,
    resourceId,
    viewType,
    accessToken: isPublic ? accessToken : undefined,
  });
  const learning = useLearningMemory({
    space: userSpace,
    resource: currentResource,
    analysis: currentAnalysis,
    isPublic,
    memoryRevision,
  });

  // Expanding asks for the wide width; where the notes panel leaves no room
  // for it, the notes close, so the button always changes what is shown.
  const onPreviewExpandChange = useCallback(
    (expand: boolean, needsRightClosed: (width: number) => boolean) => {
      const windowWidth = typeof window !== 'undefined' ? window.innerWidth : null;
      const width = expand ? expandedPreviewWidth(windowWidth) : defaultPreviewWidth;
      if (expand && rightPanelOpen && needsRightClosed(width)) onCloseRightPanel?.();
      setLeftWidth(width);
    },
    [setLeftWidth, rightPanelOpen, onCloseRightPanel],
  );

  const getResourceInsightStatus = useCallback(
    (resource: Resource) =>
      resource.id === resourceId && analysisState.isAnalyzing ? ('analyzing' as const) : undefined,
    [resourceId, analysisState.isAnalyzing],
  );

  const showNotesButton =
    !rightPanelOpen && Boolean(onOpenRightPanel) && Boolean(onCloseRightPanel);

  const centerPanel = (
    <div className="map-area-center-content">
      {resourceId && (
        <>
          <ViewTabs
            viewType={viewType}
            setViewType={setViewType}
            onMindmapGraphTabChange={onMindmapGraphTabChange}
            onOpenNotes={showNotesButton ? () => onOpenRightPanel?.('comments') : undefined}
          />
          <AnalysisView
            viewType={viewType}
            resourceId={resourceId}
            spaceId={userSpace?.id ?? ''}
            selectedLink={selectedLink}
            zoomLevel={zoomLevel}
            onZoomChange={setZoomLevel}
            isPublic={isPublic}
            accessToken={accessToken}
            sync={sync}
            learning={learning}
          />
        </>
      )}
      {analysisState.isAnalyzing && (
        <StatusBar phase={analysisState.phase} progress={analysisState.progress} />
      )}
    </div>
  );

  const rightPanel =
    rightPanelOpen && onCloseRightPanel ? (
      <Suspense fallback={null}>
        <HubRightPanel activeTab="comments" onClose={onCloseRightPanel} />
      </Suspense>
    ) : undefined;

  return (
    <div className="discovery-layout">
      <SplitLayout
        leftWidth={effectiveLeftWidth}
        onLeftWidthChange={setLeftWidth}
        leftPanel={(shown) => {
          const controls = previewPaneControls(shown.arrangement, shown.width);
          return (
            <ResourcePreview
              selectedLink={selectedLink}
              userSpace={userSpace}
              analysisData={currentAnalysis?.hierarchy}
              timestamp={sync.timestamp}
              pdfLocation={sync.pdfLocation}
              isPreviewPanelExpanded={controls.wide}
              canExpandPanel={controls.toggle}
              onPreviewExpandChange={(expand) =>
                onPreviewExpandChange(expand, shown.needsRightClosed)
              }
              getResourceInsightStatus={getResourceInsightStatus}
              onHighlightMarkersChange={sync.setMarkers}
              onPlaybackTimeChange={sync.onPlaybackTimeChange}
              onBack={resetPhase}
              isPublic={isPublic}
              onDeleteResource={onDeleteResource}
            />
          );
        }}
        centerPanel={centerPanel}
        rightPanel={rightPanel}
      />
    </div>
  );
}
