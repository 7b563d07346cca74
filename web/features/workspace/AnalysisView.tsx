import { lazy, Suspense } from 'react';
import { useAppSelector } from '../../data/hooks';
import type { ViewType } from '../../data/analysis/views';
import { HighlightsHeader } from './HighlightsHeader';
import SnapshotsGallery from './snapshots/SnapshotsGallery';
import type { useLearningMemory } from './useLearningMemory';
import type { PreviewSync } from './usePreviewSync';
import { zoomedBy } from './workspaceLayout';
import './workspace.css';

// Each view loads the first time it is shown.
const MindMapView = lazy(() => import('./views/mindmap/MindMapView'));
const HighlightsView = lazy(() => import('./views/highlights/HighlightsView'));
const QuestionsView = lazy(() => import('./views/questions/QuestionsView'));
const ExercisesView = lazy(() => import('./views/exercises/ExercisesView'));

function LoadingVisualization() {
  return (
    <div className="analysis-status-bar">
      <div className="status-text">Loading visualization...</div>
    </div>
  );
}

export interface AnalysisViewProps {
  viewType: ViewType;
  /** The open resource's id, or the empty text. */
  resourceId: string;
  spaceId: string;
  selectedLink: string;
  zoomLevel: number;
  onZoomChange: (change: (level: number) => number) => void;
  isPublic: boolean;
  accessToken?: string;
  sync: PreviewSync;
  learning: ReturnType<typeof useLearningMemory>;
}

/** The analysis view the tabs chose, for the open resource and its current analysis. */
export function AnalysisView({
  viewType,
  resourceId,
  spaceId,
  selectedLink,
  zoomLevel,
  onZoomChange,
  isPublic,
  accessToken,
  sync,
  learning,
}: AnalysisViewProps) {
  const currentAnalysis = useAppSelector((state) => state.resources.currentAnalysis);
  const currentQuestionAnalysis = useAppSelector(
    (state) => state.resources.currentQuestionAnalysis,
  );
  const hierarchy = currentAnalysis?.hierarchy;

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
                currentResourceId={resourceId}
                analysisData={hierarchy}
                onTimestampChange={sync.onTimestampChange}
                onPdfLocationChange={sync.onPdfLocationChange}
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
              onClick={() => onZoomChange((level) => zoomedBy(level, 1))}
            >
              +
            </button>
            <button
              type="button"
              className="map-zoom-button"
              aria-label="Zoom out"
              title="Zoom out"
              onClick={() => onZoomChange((level) => zoomedBy(level, -1))}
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
          {sync.markers.length > 0 ? (
            <Suspense fallback={null}>
              <HighlightsView
                markers={sync.markers}
                playbackTime={sync.playbackTime}
                onReferenceClick={sync.onTimestampChange}
                branchMemory={learning.postsBySection}
                onSignalStrengthChange={learning.handleBranchSignalChange}
                onToggleLearningStatus={learning.handleBranchLearningToggle}
                spaceId={spaceId}
                resourceId={resourceId}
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
            <QuestionsView
              data={currentQuestionAnalysis}
              onTimestampChange={sync.onTimestampChange}
            />
          </Suspense>
        </div>
      );
    case 'exercises':
      return currentAnalysis ? (
        <Suspense fallback={null}>
          <ExercisesView
            analysisData={hierarchy}
            spaceId={spaceId}
            resourceId={resourceId}
            isPublic={isPublic}
            accessToken={accessToken}
          />
        </Suspense>
      ) : (
        <div className="content-view">
          <div className="loading-exercises">No analysis data available</div>
        </div>
      );
    case 'snapshots':
      return <SnapshotsGallery isPublic={isPublic} accessToken={accessToken ?? ''} />;
    default:
      return null;
  }
}
