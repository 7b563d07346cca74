import type { GapQueue } from '../../../data/focus/gapQueue';

/** The figures of the progress block: insights when the goal counts any, else resources. */
export function focusProgressFigures(queue: GapQueue) {
  const insights = typeof queue.totalSituationCount === 'number' && queue.totalSituationCount > 0;
  const percent = Math.round((queue.coverageScore ?? 0) * 100);
  return {
    learned: insights ? (queue.totalSituationLearned ?? 0) : (queue.learnedCount ?? 0),
    total: insights ? (queue.totalSituationCount ?? 0) : (queue.totalCandidates ?? 0),
    label: insights ? 'insights learned' : 'resources covered',
    percent,
    fillWidth: Math.max(1, percent),
  };
}

export function FocusProgress({ queue }: { queue: GapQueue }) {
  const { learned, total, label, percent, fillWidth } = focusProgressFigures(queue);
  return (
    <div className="focus-insights-progress">
      <div className="focus-insights-progress__row">
        <span className="focus-insights-progress__count">
          {learned}/{total}
        </span>
        <span className="focus-insights-progress__label">{label}</span>
        <span className="focus-insights-progress__pct" aria-hidden="true">
          {percent}%
        </span>
      </div>
      <div className="focus-insights-progress__track">
        <div
          className="focus-insights-progress__fill"
          role="progressbar"
          aria-valuenow={percent}
          aria-valuemin={0}
          aria-valuemax={100}
          aria-label={`${percent}% complete`}
          style={{ width: `${fillWidth}%` }}
        />
      </div>
    </div>
  );
}
