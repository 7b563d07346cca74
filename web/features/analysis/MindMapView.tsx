import type { AnalysisHierarchy } from '../../data/records';
import type { SourceLocation } from '../../data/links/linkKinds';

export interface MindMapViewProps {
  analysisId: string;
  selectedLink: string;
  zoomLevel: number;
  currentResourceId: string;
  analysisData?: AnalysisHierarchy;
  onTimestampChange?: (seconds: number) => void;
  onPdfLocationChange?: (location: SourceLocation) => void;
  isPublic?: boolean;
}

/** The analysis drawn as an editable map. */
export default function MindMapView({ analysisId }: MindMapViewProps) {
  return <div className="mindmap-placeholder" data-analysis-id={analysisId} />;
}
