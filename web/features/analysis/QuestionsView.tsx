import type { QuestionAnalysis } from '../../data/records';

export interface QuestionsViewProps {
  data?: QuestionAnalysis | null;
  onTimestampChange?: (seconds: number) => void;
}

/** The questions of an analysis by category. */
export default function QuestionsView(_props: QuestionsViewProps) {
  return <div className="highlight-cards-sidebar" />;
}
