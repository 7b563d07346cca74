import { groupQuestions } from '../../../../data/analysis/questionCategories';
import { parseTimestamp } from '../../../../data/links/timestamps';
import type { AnalysisQuestion, QuestionAnalysis } from '../../../../data/records';
import { buttonLike } from '../highlights/activation';
import { formatTimestampLabel } from './formatTimestampLabel';
import '../highlights/highlightCards.css';

export interface QuestionsViewProps {
  data?: QuestionAnalysis | null;
  onTimestampChange?: (seconds: number) => void;
}

const messageStyle = {
  padding: 24,
  flex: 1,
  color: 'rgba(255,255,255,0.5)',
  fontSize: 14,
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  textAlign: 'center',
} as const;

function ReferenceLine({
  question,
  onTimestampChange,
}: {
  question: AnalysisQuestion;
  onTimestampChange?: (seconds: number) => void;
}) {
  const { reasoning, timestamp } = question;
  if (typeof reasoning !== 'string' || reasoning === '') return null;
  const label = formatTimestampLabel(timestamp);
  const text = label ? `${label} ${reasoning}` : reasoning;
  const seconds = parseTimestamp(timestamp);
  const clickable = seconds !== null && onTimestampChange !== undefined;
  return (
    <ul className="highlight-cards-sidebar-references">
      {clickable ? (
        <li
          className="highlight-cards-sidebar-ref clickable"
          {...buttonLike(() => onTimestampChange(seconds))}
        >
          {text}
        </li>
      ) : (
        <li className="highlight-cards-sidebar-ref">{text}</li>
      )}
    </ul>
  );
}

/** The questions of an analysis, one card per category in a fixed order. */
export default function QuestionsView({ data, onTimestampChange }: QuestionsViewProps) {
  const groups = data ? groupQuestions(data) : [];
  return (
    <div className="highlight-cards-sidebar">
      {!data ? (
        <div style={messageStyle}>
          No question analysis yet. Run analysis to see questions here.
        </div>
      ) : groups.length === 0 ? (
        <div style={messageStyle}>No questions in this analysis.</div>
      ) : (
        <div
          className="highlight-cards-sidebar-list"
          tabIndex={0}
          role="region"
          aria-label="Questions"
        >
          {groups.map((group) => (
            <section
              key={group.category}
              className="highlight-cards-sidebar-card"
              style={{ borderLeftColor: group.color }}
              aria-label={group.heading}
            >
              <div className="highlight-cards-sidebar-card-header">
                <h3 className="highlight-cards-sidebar-branch-title">{group.heading}</h3>
              </div>
              <div className="highlight-cards-sidebar-subbranches">
                {group.questions.map((question, index) => (
                  <div key={question.id ?? index} className="highlight-cards-sidebar-subbranch">
                    <div className="highlight-cards-sidebar-subbranch-name">{question.text}</div>
                    <ReferenceLine question={question} onTimestampChange={onTimestampChange} />
                  </div>
                ))}
              </div>
            </section>
          ))}
        </div>
      )}
    </div>
  );
}
