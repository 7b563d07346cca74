import { useCallback, useState } from 'react';
import type { HighlightMarker } from '../../data/analysis/views';
import type { SourceLocation } from '../../data/links/linkKinds';

/**
 * What the preview and the analysis views tell each other: the place a view
 * asks the preview to show (a time or a PDF location), and the highlight
 * markers and playback position the preview reports. The playback position
 * belongs to the resource it was reported for.
 */
export function usePreviewSync(resourceId: string | undefined) {
  const [timestamp, setTimestamp] = useState<number | null>(null);
  const [pdfLocation, setPdfLocation] = useState<SourceLocation | null>(null);
  const [markers, setMarkers] = useState<HighlightMarker[]>([]);
  const [playback, setPlayback] = useState<{ resourceId: string | undefined; seconds: number }>();

  const playbackTime = playback && playback.resourceId === resourceId ? playback.seconds : null;
  const onPlaybackTimeChange = useCallback(
    (seconds: number) => setPlayback({ resourceId, seconds }),
    [resourceId],
  );
  const onTimestampChange = useCallback((seconds: number) => setTimestamp(seconds), []);
  const onPdfLocationChange = useCallback(
    (location: SourceLocation) => setPdfLocation(location),
    [],
  );

  return {
    timestamp,
    pdfLocation,
    markers,
    setMarkers,
    playbackTime,
    onPlaybackTimeChange,
    onTimestampChange,
    onPdfLocationChange,
  };
}

export type PreviewSync = ReturnType<typeof usePreviewSync>;
