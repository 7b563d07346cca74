import type { HighlightMarker } from '../../data/analysis/views';
import type { LearningStatus, MemorySection, SignalUsefulness } from '../../data/records';

export interface HighlightsViewProps {
  markers: HighlightMarker[];
  playbackTime: number | null;
  onReferenceClick?: (seconds: number) => void;
  branchMemory?: Record<string, MemorySection>;
  onSignalStrengthChange?: (
    branchIndex: number,
    usefulness: SignalUsefulness,
    memoryId: string,
    status: LearningStatus,
  ) => void;
  onToggleLearningStatus?: (branchIndex: number, status: LearningStatus, memoryId: string) => void;
  spaceId: string;
  resourceId: string;
  isPublic?: boolean;
}

/** A card per analysis branch, following the video's playback. */
export default function HighlightsView({ markers }: HighlightsViewProps) {
  return markers.length ? <div className="highlight-cards-sidebar" /> : null;
}
