/**
 * A comment's age as a number and a unit letter: seconds under a minute,
 * minutes under an hour, hours under a day, else days; each unit is rounded
 * from the rounded one before it.
 */
export function formatCommentAge(dateTime: string | undefined, now: number = Date.now()): string {
  const time = dateTime ? new Date(dateTime).getTime() : NaN;
  const s = Number.isNaN(time) ? 0 : Math.round((now - time) / 1000);
  const m = Math.round(s / 60);
  const h = Math.round(m / 60);
  const d = Math.round(h / 24);
  if (s < 60) return `${s}s`;
  if (m < 60) return `${m}m`;
  if (h < 24) return `${h}h`;
  return `${d}d`;
}
