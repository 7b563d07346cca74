import { lazy, Suspense, useCallback, useState, type ReactNode } from 'react';
import { useAppSelector } from '../../data/hooks';
import type { HighlightMarker, ViewType } from '../../data/analysis/views';
import type { SourceLocation } from '../../data/links/linkKinds';
import type { Resource, Space } from '../../data/records';
import SnapshotsGallery from './snapshots/SnapshotsGallery';
import { ResourcePreview } from './preview/ResourcePreview';
import { SplitLayout } from './SplitLayout';
import { useAnalysisRun } from './useAnalysisRun';
import { useLearningMemory } from './useLearningMemory';
import './workspace.css';

// Each view and the notes panel load the first time they are shown.
const MindMapView = lazy(() => import('./views/mindmap/MindMapView'));
const HighlightsView = lazy(() => import('./views/highlights/HighlightsView'));
const QuestionsView = lazy(() => import('./views/questions/QuestionsView'));
const ExercisesView = lazy(() => import('./views/exercises/ExercisesView'));
const HubRightPanel = lazy(() => import('./notes/HubRightPanel'));
const CommentsTabButton = lazy(() => import('./notes/CommentsTabButton'));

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

export const defaultPreviewWidth = 400;
export const zoomStep = 0.2;
export const minZoom = 0.1;
export const maxZoom = 2;

/** The preview width when expanded: 60 % of the window, at most 960. */
export function expandedPreviewWidth(windowWidth: number | null): number {
  return windowWidth === null ? 800 : Math.min(960, Math.round(0.6 * windowWidth));
}

const tabs: { label: string; view: ViewType }[] = [
  { label: '1. Insight Map', view: 'mindmap' },
  { label: '2. Highlights', view: 'highlights' },
  { label: '3. Questions', view: 'questions' },
  { label: '4. Lessons', view: 'exercises' },
  { label: '5. Screenshots', view: 'snapshots' },
];

const roundZoom = (value: number) => Math.round(value * 100) / 100;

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

function LoadingVisualization() {
  return (
    <div className="analysis-status-bar">
      <div className="status-text">Loading visualization...</div>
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
  const currentQuestionAnalysis = useAppSelector(
    (state) => state.resources.currentQuestionAnalysis,
  );

  const [ownLeftWidth, setOwnLeftWidth] = useState(defaultPreviewWidth);
  const [zoomLevel, setZoomLevel] = useState(0.4);
  const [timestamp, setTimestamp] = useState<number | null>(null);
  const [pdfLocation, setPdfLocation] = useState<SourceLocation | null>(null);
  const [markers, setMarkers] = useState<HighlightMarker[]>([]);
  // The playback position belongs to the resource it was reported for.
  const [playback, setPlayback] = useState<{ resourceId: string | undefined; seconds: number }>();

  // The link of the pane; a workspace is shown for one resource only.
  const selectedLink =
    userSpace?.resources?.find((resource) => resource.id === routeResourceId)?.link ?? '';

  const effectiveLeftWidth = leftPanelWidth ?? ownLeftWidth;
  const setLeftWidth = onLeftPanelWidthChange ?? setOwnLeftWidth;

  const resourceId = currentResource?.id;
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

  const playbackTime = playback && playback.resourceId === resourceId ? playback.seconds : null;
  const onPlaybackTimeChange = useCallback(
    (seconds: number) => setPlayback({ resourceId, seconds }),
    [resourceId],
  );

  const onPreviewExpandChange = useCallback(
    (expand: boolean) => {
      const windowWidth = typeof window !== 'undefined' ? window.innerWidth : null;
      setLeftWidth(expand ? expandedPreviewWidth(windowWidth) : defaultPreviewWidth);
    },
    [setLeftWidth],
  );

  const getResourceInsightStatus = useCallback(
    (resource: Resource) =>
      resource.id === resourceId && analysisState.isAnalyzing ? ('analyzing' as const) : undefined,
    [resourceId, analysisState.isAnalyzing],
  );

  const onTimestampChange = useCallback((seconds: number) => setTimestamp(seconds), []);
  const onPdfLocationChange = useCallback(
    (location: SourceLocation) => setPdfLocation(location),
    [],
  );

  const hierarchy = currentAnalysis?.hierarchy;
  const spaceId = userSpace?.id ?? '';

  const renderView = (): ReactNode => {
    switch (viewType) {
      case 'mindmap':
        return (
          <div className="map-area-with-zoom">
            {currentAnalysis?.analysis_id ? (
              <Suspense fallback={<LoadingVisualization />}>
                <MindMapView
                  analysisId={currentAnalysis.analysis_id}
                  selectedLink={selectedLink}
                  zoomLevel={zoomLevel}
                  currentResourceId={resourceId ?? ''}
                  analysisData={hierarchy}
                  onTimestampChange={onTimestampChange}
                  onPdfLocationChange={onPdfLocationChange}
                  isPublic={isPublic}
                />
              </Suspense>
            ) : null}
            <div className="map-zoom-controls-overlay">
              <button
                type="button"
                className="map-zoom-button"
                aria-label="Zoom in"
                title="Zoom in"
                onClick={() =>
                  setZoomLevel((level) => roundZoom(Math.min(maxZoom, level + zoomStep)))
                }
              >
                +
              </button>
              <button
                type="button"
                className="map-zoom-button"
                aria-label="Zoom out"
                title="Zoom out"
                onClick={() =>
                  setZoomLevel((level) => roundZoom(Math.max(minZoom, level - zoomStep)))
                }
              >
                −
              </button>
            </div>
          </div>
        );
      case 'highlights':
        return (
          <div className="highlight-cards-center">
            {!isPublic && (
              <HighlightsHeader
                learned={learning.learned}
                total={learning.total}
                isMarkingAll={learning.isMarkingAll}
                isRollingBack={learning.isRollingBack}
                onMarkAll={learning.markAllBranchesLearned}
                onUnmarkAll={learning.markAllBranchesNew}
              />
            )}
            {markers.length > 0 ? (
              <Suspense fallback={null}>
                <HighlightsView
                  markers={markers}
                  playbackTime={playbackTime}
                  onReferenceClick={onTimestampChange}
                  branchMemory={learning.postsBySection}
                  onSignalStrengthChange={learning.handleBranchSignalChange}
                  onToggleLearningStatus={learning.handleBranchLearningToggle}
                  spaceId={spaceId}
                  resourceId={resourceId ?? ''}
                  isPublic={isPublic}
                />
              </Suspense>
            ) : (
              <div className="highlight-cards-center-empty">
                Select a resource in the preview to see highlights here.
              </div>
            )}
          </div>
        );
      case 'questions':
        return (
          <div className="highlight-cards-center">
            <Suspense fallback={null}>
              <QuestionsView data={currentQuestionAnalysis} onTimestampChange={onTimestampChange} />
            </Suspense>
          </div>
        );
      case 'exercises':
        return currentAnalysis ? (
          <Suspense fallback={null}>
            <ExercisesView
              analysisData={hierarchy}
              spaceId={spaceId}
              resourceId={resourceId ?? ''}
              isPublic={isPublic}
              accessToken={accessToken}
            />
          </Suspense>
        ) : (
          <div className="content-view">
            <div className="dashboard-widget">
              <div className="loading-exercises">No analysis data available</div>
            </div>
          </div>
        );
      case 'snapshots':
        return <SnapshotsGallery isPublic={isPublic} accessToken={accessToken ?? ''} />;
      default:
        return null;
    }
  };

  const showNotesButton =
    !rightPanelOpen && Boolean(onOpenRightPanel) && Boolean(onCloseRightPanel);

  const centerPanel = (
    <div className="map-area-center-content">
      {resourceId && (
        <>
          <div
            className="content-artifact-tabs graph-tabs"
            role="toolbar"
            aria-label="Analysis views"
          >
            {tabs.map((tab) => (
              <button
                key={tab.view}
                type="button"
                className={viewType === tab.view ? 'graph-tab active' : 'graph-tab'}
                aria-pressed={viewType === tab.view}
                onClick={() => {
                  setViewType(tab.view);
                  // The Insight Map opens on the signal graph.
                  if (tab.view === 'mindmap') onMindmapGraphTabChange?.('signal');
                }}
              >
                {tab.label}
              </button>
            ))}
            {showNotesButton && (
              <Suspense fallback={null}>
                <CommentsTabButton
                  isActive={false}
                  onClick={() => onOpenRightPanel?.('comments')}
                />
              </Suspense>
            )}
          </div>
          {renderView()}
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
        leftPanel={
          <ResourcePreview
            selectedLink={selectedLink}
            userSpace={userSpace}
            analysisData={hierarchy}
            timestamp={timestamp}
            pdfLocation={pdfLocation}
            isPreviewPanelExpanded={effectiveLeftWidth > 450}
            onPreviewExpandChange={onPreviewExpandChange}
            getResourceInsightStatus={getResourceInsightStatus}
            onHighlightMarkersChange={setMarkers}
            onPlaybackTimeChange={onPlaybackTimeChange}
            onBack={resetPhase}
            isPublic={isPublic}
            onDeleteResource={onDeleteResource}
          />
        }
        centerPanel={centerPanel}
        rightPanel={rightPanel}
      />
    </div>
  );
}

interface HighlightsHeaderProps {
  learned: number;
  total: number;
  isMarkingAll: boolean;
  isRollingBack: boolean;
  onMarkAll: () => void;
  onUnmarkAll: () => void;
}

function HighlightsHeader({
  learned,
  total,
  isMarkingAll,
  isRollingBack,
  onMarkAll,
  onUnmarkAll,
}: HighlightsHeaderProps) {
  const ratio = total > 0 ? Math.min(100, (learned / total) * 100) : 0;
  const allLearned = total > 0 && learned === total;
  const busy = isMarkingAll || isRollingBack;
  return (
    <div className="highlights-learning-flow">
      <div className="progress-row">
        <div className="progress-bar">
          <div
            className="progress-fill"
            style={{ width: `${ratio}%`, minWidth: ratio > 0 ? 8 : undefined }}
          />
        </div>
        <div className="progress-text">
          {learned}/{total} <span className="learned-text">Learned</span>
          {learned > 0 && <span className="learned-icon"> ✨</span>}
        </div>
        {total > 0 && (
          <label
            className={
              busy ? 'highlights-all-learned-checkbox busy' : 'highlights-all-learned-checkbox'
            }
          >
            <input
              type="checkbox"
              checked={allLearned}
              disabled={busy}
              aria-label={allLearned ? 'Mark all as not learned' : 'Mark all as learned'}
              onChange={() => void (allLearned ? onUnmarkAll() : onMarkAll())}
            />
            <span className="highlights-all-learned-label">
              {isMarkingAll ? 'Marking…' : isRollingBack ? 'Rolling back…' : 'All learned'}
            </span>
          </label>
        )}
      </div>
    </div>
  );
}
