import CameraAlt from '@mui/icons-material/CameraAlt';
import KeyboardDoubleArrowLeft from '@mui/icons-material/KeyboardDoubleArrowLeft';
import KeyboardDoubleArrowRight from '@mui/icons-material/KeyboardDoubleArrowRight';
import ErrorOutline from '@mui/icons-material/ErrorOutline';
import FlashOn from '@mui/icons-material/FlashOn';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogContentText from '@mui/material/DialogContentText';
import DialogTitle from '@mui/material/DialogTitle';
import IconButton from '@mui/material/IconButton';
import Tab from '@mui/material/Tab';
import Tabs from '@mui/material/Tabs';
import {
  useCallback,
  useEffect,
  useMemo,
  useReducer,
  useRef,
  useState,
  type SyntheticEvent,
} from 'react';
import toast from 'react-hot-toast';
import { useAppDispatch, useAppSelector } from '../../../data/hooks';
import { usePreviewCapture } from '../capture/usePreviewCapture';
import type { HighlightMarker } from '../../../data/analysis/views';
import { fileThunks } from '../../../data/files/fileThunks';
import {
  getResourceTypeFromUrl,
  isFallbackViewerPdfLink,
  linkHosts,
  type SourceLocation,
} from '../../../data/links/linkKinds';
import { clearMemory } from '../../../data/memory/memorySlice';
import {
  ResourceType,
  type AnalysisHierarchy,
  type Resource,
  type Space,
} from '../../../data/records';
import { clearAllAnalyses, setCurrentResource } from '../../../data/resources/resourceSlice';
import { buildHighlightMarkers } from './highlightMarkers';
import { frameableUrl, isSameOriginUrl } from './linkSafety';
import { PdfDocument } from './PdfDocument';
import { MarkdownViewer } from './MarkdownViewer';
import {
  AddressLine,
  ContentContainer,
  LinkedInPostEmbed,
  SafeFrame,
  XPostEmbed,
} from './PreviewFrames';
import {
  googleFrameAddress,
  isRefusedFrameText,
  isRefusedPdfText,
  isShowableLink,
  pdfDocumentAddress,
  pdfFrameAddress,
  pdfPageOf,
  previewAddressOf,
} from './previewRules';
import { initialPreviewState, previewReducer } from './previewState';
import { ResourceDirectory } from './ResourceDirectory';
import { useYouTubeViewer } from './useYouTubeViewer';
import { YouTubeControlBar, YouTubeViewer } from './YouTubeViewer';
import { buildWatchUrlAt, watchHref } from './youtubeRules';

export interface ResourcePreviewProps {
  selectedLink: string;
  userSpace: Space | null;
  isPublic?: boolean;
  timestamp?: number | null;
  pdfLocation?: SourceLocation | null;
  analysisData?: AnalysisHierarchy | { hierarchy?: AnalysisHierarchy } | null;
  isPreviewPanelExpanded: boolean;
  onPreviewExpandChange: (expand: boolean) => void;
  getResourceInsightStatus?: (resource: Resource) => 'analyzing' | undefined;
  onHighlightMarkersChange?: (markers: HighlightMarker[]) => void;
  onPlaybackTimeChange?: (seconds: number) => void;
  onBack?: () => void;
  onDeleteResource?: (resourceId: string) => void;
}

/** How long after a frame's load its text is looked at. */
export const frameCheckDelayMs = 800;

const pageKinds: string[] = [ResourceType.WEBPAGE, ResourceType.CHATGPT];

function DirectoryIcon({ showingDirectory }: { showingDirectory: boolean }) {
  return showingDirectory ? (
    <svg width="16" height="16" viewBox="0 0 16 16" fill="none" aria-hidden="true">
      <rect x="1.5" y="1.5" width="13" height="13" rx="2" stroke="currentColor" />
      <line x1="5" y1="2" x2="5" y2="14" stroke="currentColor" />
    </svg>
  ) : (
    <svg width="16" height="16" viewBox="0 0 16 16" fill="none" aria-hidden="true">
      <rect x="1.5" y="1.5" width="13" height="13" rx="2" stroke="currentColor" />
      <rect x="3.5" y="3.5" width="5" height="9" fill="currentColor" opacity="0.6" />
      <rect x="10" y="3.5" width="3" height="5" fill="currentColor" opacity="0.4" />
    </svg>
  );
}

const controlButtonSx = {
  display: 'flex',
  gap: '8px',
  padding: '8px 14px',
  fontSize: 13,
  fontWeight: 500,
  textTransform: 'none',
  color: '#fff',
  bgcolor: 'rgba(255,255,255,0.06)',
  border: '1px solid rgba(255,255,255,0.1)',
  borderRadius: '8px',
  minWidth: 0,
  '& svg': { fontSize: 16 },
  '&:hover': { bgcolor: 'rgba(255,255,255,0.12)' },
  '&.Mui-disabled': { opacity: 0.5, cursor: 'not-allowed', color: '#fff' },
} as const;

/** The left pane: the space's directory and the selected link's content in the way its kind needs. */
export function ResourcePreview({
  selectedLink,
  userSpace,
  isPublic = false,
  timestamp = null,
  pdfLocation = null,
  analysisData = null,
  isPreviewPanelExpanded,
  onPreviewExpandChange,
  getResourceInsightStatus,
  onHighlightMarkersChange,
  onPlaybackTimeChange,
  onBack,
  onDeleteResource,
}: ResourcePreviewProps) {
  const dispatch = useAppDispatch();
  const currentResource = useAppSelector((state) => state.resources.currentResource);

  const [activeTab, setActiveTab] = useState(selectedLink ? 1 : 0);
  const [preview, update] = useReducer(
    previewReducer,
    userSpace?.resources?.find((resource) => resource.link === selectedLink) ?? null,
    initialPreviewState,
  );
  const {
    selectedResource,
    linkKind,
    embedUrl,
    isLoading,
    hasError,
    showMarkdown,
    markdownContent,
    pdfViewerFallback,
  } = preview;
  const setIsLoading = useCallback((loading: boolean) => update({ type: 'loading', loading }), []);
  const setHasError = useCallback((error: boolean) => update({ type: 'error', error }), []);
  const [isDeleteDialogOpen, setIsDeleteDialogOpen] = useState(false);
  const [pendingDeleteId, setPendingDeleteId] = useState('');

  const previousResourceIdRef = useRef<string | null>(null);
  const markdownTriedLinkRef = useRef<string | null>(null);
  const frameCheckTimerRef = useRef<ReturnType<typeof setTimeout> | null>(null);
  const pdfCheckTimerRef = useRef<ReturnType<typeof setTimeout> | null>(null);
  const pageFrameRef = useRef<HTMLIFrameElement | null>(null);
  const pdfFrameRef = useRef<HTMLIFrameElement | null>(null);

  const isExpanded = isPreviewPanelExpanded;
  const [viewer, playerRef] = useYouTubeViewer({
    linkKind,
    selectedLink,
    timestamp,
    isExpanded,
    onPlaybackTimeChange,
    setIsLoading,
    setHasError,
  });
  const { resetViewer } = viewer;
  const capture = usePreviewCapture({
    selectedLink,
    linkKind: linkKind ?? '',
    selectedResource,
    pdfLocation,
    player: viewer.player,
    isPlayerReady: viewer.isPlayerReady,
  });

  const cancelChecks = () => {
    if (frameCheckTimerRef.current !== null) clearTimeout(frameCheckTimerRef.current);
    if (pdfCheckTimerRef.current !== null) clearTimeout(pdfCheckTimerRef.current);
    frameCheckTimerRef.current = null;
    pdfCheckTimerRef.current = null;
  };

  // The selection sync and reset: at mount, and whenever the space's list or
  // the store's current resource changes.
  const resources = userSpace?.resources;
  useEffect(() => {
    markdownTriedLinkRef.current = null;
    cancelChecks();

    let found: Resource | null | undefined;
    if (userSpace) {
      found = (resources ?? []).find((resource) => resource.link === selectedLink) ?? null;
      const previous = previousResourceIdRef.current;
      if (previous !== null && previous !== found?.id) {
        dispatch(clearAllAnalyses());
        dispatch(clearMemory());
      }
      previousResourceIdRef.current = found?.id ?? null;
      dispatch(setCurrentResource(found));
    }

    let kind: ResourceType | null = null;
    let address: string | null = null;
    let videoId = '';
    let failed = false;
    if (selectedLink) {
      kind = getResourceTypeFromUrl(selectedLink);
      try {
        const derived = previewAddressOf(selectedLink);
        kind = derived.kind;
        address = derived.embedUrl;
        videoId = derived.videoId;
      } catch {
        failed = true;
      }
    }
    // A page that may not be framed (our own origin) counts as refused at once.
    const refused =
      !failed &&
      kind !== null &&
      pageKinds.includes(kind) &&
      address !== null &&
      !frameableUrl(address);
    update({
      type: 'reset',
      selectedResource: found,
      linkKind: kind,
      embedUrl: address,
      failed,
      refused,
    });
    resetViewer(videoId);
    // The reset follows the list and the current resource only; the link never changes within a pane.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [resources, currentResource]);

  useEffect(() => () => cancelChecks(), []);

  // Highlight markers follow the analysis; the workspace is told every new list.
  const highlightMarkers = useMemo(
    () => buildHighlightMarkers(analysisData as Parameters<typeof buildHighlightMarkers>[0]),
    [analysisData],
  );
  useEffect(() => {
    onHighlightMarkersChange?.(highlightMarkers);
    // Reported when the list changes, not when the callback does.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [highlightMarkers]);

  // The markdown fallback of a page that refused to be framed.
  const extractionId = selectedResource?.extractionId ?? null;
  const markdownInputs = useRef(0);
  useEffect(() => {
    const generation = ++markdownInputs.current;
    if (!selectedLink || !hasError || showMarkdown) return;
    if (markdownTriedLinkRef.current === selectedLink) return;
    if (!linkKind || !pageKinds.includes(linkKind)) return;
    markdownTriedLinkRef.current = selectedLink;
    if (!extractionId) return;
    dispatch(fileThunks.getResourceByExtractionId(extractionId))
      .unwrap()
      .then((answer) => {
        if (generation !== markdownInputs.current) return;
        const content = (answer as { content?: unknown } | null)?.content;
        if (typeof content !== 'string' || content === '') return;
        if (content.includes('Failed to extract content')) return;
        update({ type: 'markdown', content });
      })
      .catch(() => {});
  }, [dispatch, selectedLink, hasError, linkKind, extractionId, showMarkdown]);

  const onPageFrameLoad = () => {
    setIsLoading(false);
    if (frameCheckTimerRef.current !== null) clearTimeout(frameCheckTimerRef.current);
    frameCheckTimerRef.current = setTimeout(() => {
      frameCheckTimerRef.current = null;
      const frame = pageFrameRef.current;
      const address = frame?.getAttribute('src') || embedUrl || '';
      if (!isSameOriginUrl(address)) {
        // A frame of another origin cannot be read; it counts as shown.
        setHasError(false);
        return;
      }
      try {
        const text =
          frame?.contentDocument?.body?.innerText ?? frame?.contentDocument?.body?.textContent;
        setHasError(isRefusedFrameText(text ?? ''));
      } catch {
        setHasError(true);
      }
    }, frameCheckDelayMs);
  };

  const onPdfFrameLoad = () => {
    setIsLoading(false);
    if (selectedLink.includes(linkHosts.github)) return;
    if (!isFallbackViewerPdfLink(selectedLink) || pdfViewerFallback) return;
    if (pdfCheckTimerRef.current !== null) clearTimeout(pdfCheckTimerRef.current);
    pdfCheckTimerRef.current = setTimeout(() => {
      pdfCheckTimerRef.current = null;
      const frame = pdfFrameRef.current;
      const address = frame?.getAttribute('src') || '';
      if (!isSameOriginUrl(address)) return;
      try {
        const text = frame?.contentDocument?.body?.textContent ?? '';
        if (isRefusedPdfText(text)) update({ type: 'pdfFallback' });
      } catch {
        // Nothing changes.
      }
    }, frameCheckDelayMs);
  };

  const loaded = useCallback(() => update({ type: 'loading', loading: false }), []);
  /** A PDF that PDF.js cannot read: a viewer-fallback host's goes through the document viewer. */
  const onPdfDocumentFailed = () => {
    if (isFallbackViewerPdfLink(selectedLink) && !pdfViewerFallback)
      update({ type: 'pdfFallback' });
  };
  const loadedClearingError = () => update({ type: 'loaded' });

  const seekToMarker = (marker: HighlightMarker) => {
    const player = viewer.player();
    if (player && typeof player.seekTo === 'function' && !hasError) {
      try {
        void Promise.resolve(player.seekTo(marker.timestamp, true)).catch(() => {});
        return;
      } catch {
        // Open the watch page instead.
      }
    }
    const address = watchHref(buildWatchUrlAt(viewer.videoId, selectedLink, marker.timestamp));
    if (address) window.open(address, '_blank', 'noopener,noreferrer');
    toast('Opened video at selected timestamp on YouTube.');
  };

  const renderContent = () => {
    if (linkKind === null || !isShowableLink(selectedLink)) return null;
    switch (linkKind) {
      case ResourceType.TWITTER:
        return <XPostEmbed link={selectedLink} onLoaded={loaded} />;
      case ResourceType.LINKEDIN:
        return <LinkedInPostEmbed link={selectedLink} onLoaded={loaded} />;
      case ResourceType.WEBPAGE:
      case ResourceType.CHATGPT:
        if (showMarkdown && markdownContent !== null)
          return <MarkdownViewer content={markdownContent} />;
        if (!embedUrl) return null;
        if (hasError) return <RefusedFramePanel capture={capture} />;
        return (
          <div className="webpage-preview-container">
            <SafeFrame
              frameRef={pageFrameRef}
              src={embedUrl}
              title="Webpage Preview"
              className="webpage-preview-iframe"
              allow="accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture"
              onLoad={onPageFrameLoad}
            />
          </div>
        );
      case ResourceType.YOUTUBE:
        return (
          <YouTubeViewer
            viewer={viewer}
            playerRef={playerRef}
            selectedLink={selectedLink}
            isExpanded={isExpanded}
            hasError={hasError}
            isCapturing={capture.isCapturing}
            markers={highlightMarkers}
            onMarkerClick={seekToMarker}
          />
        );
      case ResourceType.NOTION:
        return (
          <>
            <div className="notion-container">
              <SafeFrame
                src={embedUrl}
                title="Notion Page Preview"
                className="notion-preview"
                lazy
                onLoad={loadedClearingError}
              />
            </div>
            <AddressLine link={selectedLink} />
          </>
        );
      case ResourceType.GOOGLE_DOC:
      case ResourceType.GOOGLE_DRIVE: {
        const address = googleFrameAddress(selectedLink, pdfLocation);
        return (
          <>
            <div className="google-doc-container">
              <SafeFrame
                key={address}
                src={address}
                title="Google Document Preview"
                className="google-doc-preview"
                allow="autoplay"
                onLoad={loadedClearingError}
              />
            </div>
            <AddressLine link={selectedLink} />
          </>
        );
      }
      case ResourceType.PDF: {
        const address = pdfFrameAddress(selectedLink, pdfViewerFallback, pdfLocation);
        const frame = (
          <SafeFrame
            key={address}
            frameRef={pdfFrameRef}
            src={address}
            title="Content Preview"
            className="preview-iframe pdf-preview"
            onLoad={onPdfFrameLoad}
          />
        );
        const direct = pdfDocumentAddress(selectedLink, pdfViewerFallback);
        return (
          <>
            <div className="pdf-container">
              {direct ? (
                <PdfDocument
                  key={direct}
                  address={direct}
                  page={pdfPageOf(pdfLocation)}
                  onLoaded={loaded}
                  onFailed={onPdfDocumentFailed}
                  fallback={frame}
                />
              ) : (
                frame
              )}
            </div>
            <AddressLine link={selectedLink} />
          </>
        );
      }
      case ResourceType.GITHUB:
        return (
          <>
            <div className="pdf-container">
              <SafeFrame
                src={embedUrl}
                title="GitHub File Preview"
                className="preview-iframe github-preview"
                onLoad={loaded}
              />
            </div>
            <AddressLine link={selectedLink} />
          </>
        );
      case ResourceType.FENN_WICK:
        return (
          <>
            <div className="webpage-preview-container">
              <SafeFrame
                src={selectedLink}
                title="Webpage Preview"
                className="webpage-preview-iframe"
                onLoad={loadedClearingError}
              />
            </div>
            <AddressLine link={selectedLink} />
          </>
        );
      default:
        return null;
    }
  };

  const onDirectoryTab = (event: SyntheticEvent) => {
    event.preventDefault();
    setActiveTab((tab) => (tab === 0 ? 1 : 0));
  };

  return (
    <Box
      className="resource-preview"
      sx={{ display: 'flex', flexDirection: 'column', height: '100%' }}
    >
      <Box
        className="resource-preview-header"
        sx={{
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'space-between',
          minHeight: 44,
          px: 1,
          borderBottom: '1px solid rgba(255,255,255,0.06)',
        }}
      >
        <Tabs
          className="content-preview-tabs"
          value={activeTab}
          aria-label="Preview panel"
          slotProps={{ indicator: { style: { display: 'none' } } }}
          sx={{ minHeight: 36, '& .MuiTabs-flexContainer': { gap: '4px' } }}
        >
          <Tab
            value={0}
            label="Directory"
            icon={<DirectoryIcon showingDirectory={activeTab === 0} />}
            iconPosition="start"
            className="control-button preview-directory-tab"
            onClick={onDirectoryTab}
            disableRipple
          />
          <Tab
            value={1}
            aria-label="Preview"
            tabIndex={-1}
            sx={{ minWidth: 0, width: 0, p: 0, opacity: 0, pointerEvents: 'none' }}
          />
        </Tabs>
        <Box sx={{ display: 'flex', gap: '8px' }}>
          {/* The capture's "Screenshot" button: the preview tab of the wide pane only. */}
          {activeTab === 1 && isExpanded && (
            <Button
              className="control-button"
              startIcon={<CameraAlt />}
              disabled={capture.isCapturing}
              onClick={() => void capture.captureSnapshot()}
              sx={controlButtonSx}
            >
              {capture.isCapturing ? 'Capturing...' : 'Screenshot'}
            </Button>
          )}
          <Button
            className="control-button"
            title={isExpanded ? 'Collapse panel' : 'Expand panel'}
            aria-label={isExpanded ? 'Collapse panel' : 'Expand panel'}
            startIcon={isExpanded ? <KeyboardDoubleArrowLeft /> : <KeyboardDoubleArrowRight />}
            onClick={() => onPreviewExpandChange(!isPreviewPanelExpanded)}
            sx={controlButtonSx}
          >
            {isExpanded ? 'Collapse' : 'Expand'}
          </Button>
        </Box>
      </Box>

      {activeTab === 0 ? (
        <Box className="preview-directory" sx={{ flex: 1, overflowY: 'auto', p: 1, pb: '160px' }}>
          <ResourceDirectory
            resources={userSpace?.resources ?? []}
            selectedResourceId={selectedResource?.id ?? null}
            isPublic={isPublic}
            getResourceInsightStatus={getResourceInsightStatus}
            onDeleteRequest={
              onDeleteResource && !isPublic
                ? (id) => {
                    setPendingDeleteId(id);
                    setIsDeleteDialogOpen(true);
                  }
                : undefined
            }
            onOpened={() => {
              onBack?.();
              setActiveTab(1);
            }}
          />
        </Box>
      ) : (
        <Box
          className="preview-content"
          role="region"
          aria-label="Content preview"
          tabIndex={0}
          sx={{ flex: 1, overflowY: 'auto', p: '20px', position: 'relative' }}
        >
          {isLoading && <div className="preview-loading">Loading preview...</div>}
          {selectedLink && (
            <ContentContainer>
              {linkKind !== ResourceType.YOUTUBE && <YouTubeControlBar />}
              {renderContent()}
            </ContentContainer>
          )}
        </Box>
      )}

      {capture.screenshotDialog}

      <Dialog
        open={isDeleteDialogOpen}
        onClose={() => setIsDeleteDialogOpen(false)}
        slotProps={{ paper: { sx: { bgcolor: '#1a1a1a', color: '#fff' } } }}
      >
        <DialogTitle>Delete Resource</DialogTitle>
        <DialogContent>
          <DialogContentText sx={{ color: '#fff' }}>
            Are you sure you want to delete this resource? This cannot be undone.
          </DialogContentText>
        </DialogContent>
        <DialogActions>
          <Button
            onClick={() => setIsDeleteDialogOpen(false)}
            sx={{ color: 'rgba(255,255,255,0.8)' }}
          >
            Cancel
          </Button>
          <Button
            variant="contained"
            color="error"
            onClick={() => {
              setIsDeleteDialogOpen(false);
              onDeleteResource?.(pendingDeleteId);
            }}
          >
            Delete
          </Button>
        </DialogActions>
      </Dialog>
    </Box>
  );
}

function RefusedFramePanel({ capture }: { capture: ReturnType<typeof usePreviewCapture> }) {
  return (
    <div className="iframe-error-container">
      <div className="iframe-error-content">
        <ErrorOutline className="iframe-error-icon" aria-hidden="true" />
        <h3>Connection Refused</h3>
        <p>
          This webpage cannot be embedded due to security restrictions. You can view the content as
          markdown or open it in a new tab.
        </p>
        <div className="iframe-error-actions">
          <IconButton
            title="Capture Screenshot"
            aria-label="Capture Screenshot"
            disabled={capture.isCapturing}
            onClick={() => void capture.captureSnapshot()}
          >
            <CameraAlt />
          </IconButton>
          <IconButton
            title="Quick Mark (Timestamp Only)"
            aria-label="Quick Mark (Timestamp Only)"
            onClick={() => void capture.markTimestamp()}
          >
            <FlashOn />
          </IconButton>
        </div>
      </div>
    </div>
  );
}
