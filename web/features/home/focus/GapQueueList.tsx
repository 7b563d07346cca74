import { formatDistanceToNow } from 'date-fns';
import type { GapQueueItem } from '../../../data/focus/gapQueue';
import { getResourceTypeFromUrl } from '../../../data/links/linkKinds';
import { getResourceTypeIcon } from '../../../data/links/resourceTypeIcon';
import { LearningRow } from '../list/LearningRow';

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
    <LearningRow
      to={`/open-space/${encodeURIComponent(item.spaceId)}/${encodeURIComponent(item.resourceId)}`}
      rank={position}
      delay={0.07 * (position - 1)}
      title={item.title || 'Untitled'}
      tag={
        item.resourceType
          ? { kind: kind.toLowerCase(), icon: getResourceTypeIcon(item.resourceType, item.link) }
          : null
      }
      titleBlockClass="title-section"
      date={createdPhrase(item.createdAt)}
      duration={minutesText(item.duration)}
      progress={{
        learned,
        total,
        percentage: total > 0 ? Math.round((learned / total) * 100) : 0,
      }}
    />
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
