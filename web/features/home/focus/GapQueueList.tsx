import { formatDistanceToNow } from 'date-fns';
import { motion } from 'framer-motion';
import { Link } from 'react-router';
import type { GapQueueItem } from '../../../data/focus/gapQueue';
import { getResourceTypeFromUrl } from '../../../data/links/linkKinds';
import { getResourceTypeIcon } from '../../../data/links/resourceTypeIcon';

/** The router's link, animatable. */
export const FocusMotionLink = motion.create(Link);

/** `createdAt` as a relative phrase ("3 days ago"), or nothing when it cannot be read. */
export function createdPhrase(createdAt: string | undefined): string {
  if (!createdAt) return '';
  const at = new Date(createdAt);
  return Number.isNaN(at.getTime()) ? '' : formatDistanceToNow(at, { addSuffix: true });
}

/** Whole minutes of a duration in seconds, or nothing without one. */
export function minutesText(duration: number | undefined): string {
  return typeof duration === 'number' && duration > 0 ? `${Math.floor(duration / 60)} mins` : '';
}

function QueueRow({ item, position }: { item: GapQueueItem; position: number }) {
  const total = item.situationTotalCount ?? 0;
  const learned = item.situationLearnedCount ?? 0;
  const kind = item.link ? getResourceTypeFromUrl(item.link) : (item.resourceType ?? '');
  return (
    <FocusMotionLink
      to={`/open-space/${encodeURIComponent(item.spaceId)}/${encodeURIComponent(item.resourceId)}`}
      className="leaderboard-item learning-item"
      initial={{ opacity: 0, y: 20 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ delay: 0.07 * (position - 1) }}
    >
      <div className="rank">#{position}</div>
      <div className="title-section">
        {item.resourceType ? (
          <span className={`resource-type-tag ${kind}`}>
            {getResourceTypeIcon(item.resourceType, item.link)}
          </span>
        ) : null}
        <div className="title">{item.title || 'Untitled'}</div>
      </div>
      <div className="resource-meta-row">
        <span className="resource-date">{createdPhrase(item.createdAt)}</span>
        <span className="duration-indicator">{minutesText(item.duration)}</span>
      </div>
      {total > 0 ? (
        <div className="learning-progress">
          <div className="learning-progress-bar" aria-hidden="true">
            <div
              className="learning-progress-fill"
              style={{ width: `${Math.round((learned / total) * 100)}%` }}
            />
          </div>
          <span className="learning-progress-label">
            {learned}/{total} learned
          </span>
        </div>
      ) : (
        <div className="learning-progress learning-progress--none">No learning progress yet</div>
      )}
    </FocusMotionLink>
  );
}

export interface GapQueueListProps {
  items: readonly GapQueueItem[] | undefined;
  loading: boolean;
  error: string | null;
}

export function GapQueueList({ items, loading, error }: GapQueueListProps) {
  if (loading) return <div className="gap-queue-empty">Finding your best next resources…</div>;
  if (error)
    return (
      <div className="gap-queue-empty gap-queue-empty--error" role="alert">
        {error}
      </div>
    );
  if (!items || items.length === 0)
    return <div className="gap-queue-empty">🎉 All caught up! No gaps to fill right now.</div>;
  return (
    <div className="focus-queue-list">
      {items.map((item, index) => (
        <QueueRow key={`${item.spaceId}/${item.resourceId}`} item={item} position={index + 1} />
      ))}
    </div>
  );
}
