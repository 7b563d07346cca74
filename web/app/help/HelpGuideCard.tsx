import ArrowForward from '@mui/icons-material/ArrowForward';
import { formatGuideDate, type GuideCard } from './guideCatalog';

interface HelpGuideCardProps {
  guide: GuideCard;
  sectionId: string;
  onClick: () => void;
}

function modifierOf(sectionId: string): string {
  if (sectionId === 'get-started' || sectionId === 'release') return sectionId;
  return 'learning-guides';
}

/** One guide of the help centre as a card that opens it. */
export function HelpGuideCard({ guide, sectionId, onClick }: HelpGuideCardProps) {
  return (
    <button
      type="button"
      className={`help-content-card help-content-card--${modifierOf(sectionId)}`}
      aria-label={`Open guide: ${guide.title}`}
      onClick={onClick}
    >
      <div className="help-content-card-inner">
        <div className="help-content-card-title">{guide.title}</div>
        {guide.description && (
          <div className="help-content-card-description">{guide.description}</div>
        )}
        <div className="help-content-card-footer">
          {guide.publishedDate ? (
            <span className="help-content-card-date">{formatGuideDate(guide.publishedDate)}</span>
          ) : (
            <span />
          )}
          <span className="help-content-card-cta">
            <span className="help-content-card-cta-text">Watch Guide</span>
            <ArrowForward className="help-content-card-cta-icon" sx={{ fontSize: 15 }} />
          </span>
        </div>
      </div>
    </button>
  );
}
