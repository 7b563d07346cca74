import type { AnalysisHierarchy } from '../../data/records';

export interface ExercisesViewProps {
  analysisData?: AnalysisHierarchy;
  spaceId: string;
  resourceId: string;
  isPublic?: boolean;
  accessToken?: string;
}

/** The lessons of an analysis. */
export default function ExercisesView(_props: ExercisesViewProps) {
  return <div className="content-view" />;
}
