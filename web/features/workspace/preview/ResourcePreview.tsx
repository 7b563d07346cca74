import Box from '@mui/material/Box';
import { useCallback, useEffect, useMemo, useReducer, useState, type SyntheticEvent } from 'react';
import type { HighlightMarker } from '../../../data/analysis/views';
import type { SourceLocation } from '../../../data/links/linkKinds';
import {
  ResourceType,
  type AnalysisHierarchy,
  type Resource,
  type Space,
} from '../../../data/records';
import { usePreviewCapture } from '../capture/usePreviewCapture';
import { DeleteResourceDialog } from './DeleteResourceDialog';
import { useDelayedCheck } from './frameChecks';
import { buildHighlightMarkers } from './highlightMarkers';
import { PreviewContent } from './PreviewContent';
import { ContentContainer } from './PreviewFrames';
import { PreviewHeader } from './PreviewHeader';
import { initialPreviewState, previewReducer } from './previewState';
import { ResourceDirectory } from './ResourceDirectory';
import { useMarkdownFallback } from './useMarkdownFallback';
import { useSelectedResource, useSelectionSync } from './usePreviewSelection';
import { useYouTubeViewer } from './useYouTubeViewer';
import { YouTubeControlBar } from './YouTubeViewer';

export { frameCheckDelayMs } from './frameChecks';

export interface ResourcePreviewProps {
  selectedLink: string;
  userSpace: Space | null;
  isPublic?: boolean;
  timestamp?: number | null;
  pdfLocation?: SourceLocation | null;
  analysisData?: AnalysisHierarchy | { hierarchy?: AnalysisHierarchy } | null;
  isPreviewPanelExpanded: boolean;
  /** The expand/collapse button is offered (not where the pane cannot be resized); true unless told. */
  canExpandPanel?: boolean;
  onPreviewExpandChange: (expand: boolean) => void;
  getResourceInsightStatus?: (resource: Resource) => 'analyzing' | undefined;
  onHighlightMarkersChange?: (markers: HighlightMarker[]) => void;
  onPlaybackTimeChange?: (seconds: number) => void;
  onBack?: () => void;
  onDeleteResource?: (resourceId: string) => void;
}

/** Highlight markers follow the analysis; the workspace is told every new list. */
function useHighlightMarkers(
  analysisData: ResourcePreviewProps['analysisData'],
  onChange: ResourcePreviewProps['onHighlightMarkersChange'],
) {
  const markers = useMemo(
    () => buildHighlightMarkers(analysisData as Parameters<typeof buildHighlightMarkers>[0]),
    [analysisData],
  );
  useEffect(() => {
    onChange?.(markers);
    // Reported when the list changes, not when the callback does.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [markers]);
  return markers;
}

/** The left pane: the space's directory and the selected link's content in the way its kind needs. */
export function ResourcePreview({
  selectedLink,
  userSpace,
  isPublic = false,
  timestamp = null,
  pdfLocation = null,
  analysisData = null,
  isPreviewPanelExpanded: isExpanded,
  canExpandPanel = true,
  onPreviewExpandChange,
  getResourceInsightStatus,
  onHighlightMarkersChange,
  onPlaybackTimeChange,
  onBack,
  onDeleteResource,
}: ResourcePreviewProps) {
  const [activeTab, setActiveTab] = useState(selectedLink ? 1 : 0);
  const [preview, update] = useReducer(previewReducer, initialPreviewState);
  const selectedResource = useSelectedResource(userSpace, selectedLink);
  const [pendingDeleteId, setPendingDeleteId] = useState<string | null>(null);

  const setIsLoading = useCallback((loading: boolean) => update({ type: 'loading', loading }), []);
  const setHasError = useCallback((error: boolean) => update({ type: 'error', error }), []);
  const [viewer, playerRef] = useYouTubeViewer({
    linkKind: preview.linkKind,
    selectedLink,
    timestamp,
    isExpanded,
    onPlaybackTimeChange,
    setIsLoading,
    setHasError,
  });
  const capture = usePreviewCapture({
    selectedLink,
    linkKind: preview.linkKind ?? '',
    selectedResource,
    pdfLocation,
    player: viewer.player,
    isPlayerReady: viewer.isPlayerReady,
  });
  const pageCheck = useDelayedCheck();
  const pdfCheck = useDelayedCheck();
  const { resetViewer } = viewer;

  useSelectionSync({
    userSpace,
    selectedLink,
    update,
    onReset: (videoId) => {
      forgetMarkdown();
      pageCheck.cancel();
      pdfCheck.cancel();
      resetViewer(videoId);
    },
  });
  const forgetMarkdown = useMarkdownFallback({
    selectedLink,
    linkKind: preview.linkKind,
    hasError: preview.hasError,
    showMarkdown: preview.showMarkdown,
    extractionId: selectedResource?.extractionId ?? null,
    update,
  });
  const markers = useHighlightMarkers(analysisData, onHighlightMarkersChange);

  const onDirectoryTab = (event: SyntheticEvent) => {
    event.preventDefault();
    setActiveTab((tab) => (tab === 0 ? 1 : 0));
  };

  return (
    <Box
      className="resource-preview"
      sx={{ display: 'flex', flexDirection: 'column', height: '100%' }}
    >
      <PreviewHeader
        activeTab={activeTab}
        onDirectoryTab={onDirectoryTab}
        isExpanded={isExpanded}
        onExpandToggle={canExpandPanel ? () => onPreviewExpandChange(!isExpanded) : undefined}
        isCapturing={capture.isCapturing}
        onScreenshot={() => void capture.captureSnapshot()}
      />

      {activeTab === 0 ? (
        <Box className="preview-directory" sx={{ flex: 1, overflowY: 'auto', p: 1, pb: '160px' }}>
          <ResourceDirectory
            resources={userSpace?.resources ?? []}
            selectedResourceId={selectedResource?.id ?? null}
            isPublic={isPublic}
            getResourceInsightStatus={getResourceInsightStatus}
            onDeleteRequest={onDeleteResource && !isPublic ? setPendingDeleteId : undefined}
            onOpened={() => {
              onBack?.();
              setActiveTab(1);
            }}
            onReopened={() => setActiveTab(1)}
          />
        </Box>
      ) : (
        <Box className="preview-content" role="region" aria-label="Content preview" tabIndex={0}>
          {preview.isLoading && (
            <div className="preview-loading">
              <span className="preview-loading-text">Loading preview...</span>
            </div>
          )}
          {selectedLink && (
            <ContentContainer>
              {preview.linkKind !== ResourceType.YOUTUBE && <YouTubeControlBar />}
              <PreviewContent
                selectedLink={selectedLink}
                preview={preview}
                update={update}
                pdfLocation={pdfLocation}
                capture={capture}
                viewer={viewer}
                playerRef={playerRef}
                isExpanded={isExpanded}
                markers={markers}
                pageCheck={pageCheck}
                pdfCheck={pdfCheck}
              />
            </ContentContainer>
          )}
        </Box>
      )}

      {capture.screenshotDialog}

      <DeleteResourceDialog
        open={pendingDeleteId !== null}
        onCancel={() => setPendingDeleteId(null)}
        onConfirm={() => {
          setPendingDeleteId(null);
          if (pendingDeleteId !== null) onDeleteResource?.(pendingDeleteId);
        }}
      />
    </Box>
  );
}
