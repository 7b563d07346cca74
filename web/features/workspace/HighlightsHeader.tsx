interface HighlightsHeaderProps {
  learned: number;
  total: number;
  isMarkingAll: boolean;
  isRollingBack: boolean;
  onMarkAll: () => void;
  onUnmarkAll: () => void;
}

/** How much of the resource is learned, and the box that marks all of it learned or not. */
export function HighlightsHeader({
  learned,
  total,
  isMarkingAll,
  isRollingBack,
  onMarkAll,
  onUnmarkAll,
}: HighlightsHeaderProps) {
  const ratio = total > 0 ? Math.min(100, (learned / total) * 100) : 0;
  const allLearned = total > 0 && learned === total;
  const busy = isMarkingAll || isRollingBack;
  return (
    <div className="highlights-learning-flow">
      <div className="progress-row">
        <div className="progress-bar">
          <div
            className="progress-fill"
            style={{ width: `${ratio}%`, minWidth: ratio > 0 ? 8 : undefined }}
          />
        </div>
        <div className="progress-text">
          {learned}/{total} <span className="learned-text">Learned</span>
          {learned > 0 && <span className="learned-icon"> ✨</span>}
        </div>
        {total > 0 && (
          <label
            className={
              busy ? 'highlights-all-learned-checkbox busy' : 'highlights-all-learned-checkbox'
            }
          >
            <input
              type="checkbox"
              checked={allLearned}
              disabled={busy}
              aria-label={allLearned ? 'Mark all as not learned' : 'Mark all as learned'}
              onChange={() => void (allLearned ? onUnmarkAll() : onMarkAll())}
            />
            <span className="highlights-all-learned-label">
              {isMarkingAll ? 'Marking…' : isRollingBack ? 'Rolling back…' : 'All learned'}
            </span>
          </label>
        )}
      </div>
    </div>
  );
}
