import type { ReactNode } from 'react';
import { Link } from 'react-router';
import type { LearningProgress } from './learningList';
import './learningRows.css';

export interface LearningRowProps {
  /** Where the row leads. */
  to: string;
  /** Position from 1, shown as "#1". */
  rank: number;
  /** Seconds before the row fades and rises in. */
  delay: number;
  title: string;
  /** The type tag's kind class and icon; no tag without one. */
  tag?: { kind: string; icon: ReactNode } | null;
  /** Class of the block around the tag and the title. */
  titleBlockClass?: string;
  /** The relative creation time; no date element at all when null. */
  date: string | null;
  /** The duration text; an empty text shows no pill. */
  duration: string;
  progress: LearningProgress;
}

/**
 * A row of a "What to learn next" list (the home page's and the focus
 * page's): rank, type tag and title, date and duration, learning progress.
 * The row brings its own styles, so it looks the same on every screen.
 */
export function LearningRow({
  to,
  rank,
  delay,
  title,
  tag,
  titleBlockClass = 'title-wrapper',
  date,
  duration,
  progress,
}: LearningRowProps) {
  return (
    <Link
      className="leaderboard-item learning-item"
      to={to}
      style={{ animationDelay: `${delay}s` }}
    >
      <span className="rank">#{rank}</span>
      <span className={titleBlockClass}>
        {tag ? <span className={`resource-type-tag ${tag.kind}`}>{tag.icon}</span> : null}
        <span className="title">{title}</span>
      </span>
      <span className="metadata-row">
        {date !== null && <span className="resource-date">{date}</span>}
        <span className="duration-indicator">{duration}</span>
      </span>
      <span className="learning-progress">
        {progress.total > 0 ? (
          <>
            <span className="progress-bar" aria-hidden="true">
              <span className="progress-fill" style={{ width: `${progress.percentage}%` }} />
            </span>
            <span className="progress-label">
              {progress.learned}/{progress.total} learned
            </span>
          </>
        ) : (
          <span className="progress-label no-progress">No learning progress yet</span>
        )}
      </span>
    </Link>
  );
}
