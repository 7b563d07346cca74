/**
 * What a resource tile (card or list row) shows, as plain functions: the
 * analysis button by automatic-analysis state, the learning progress, the
 * date and duration lines, host names, and the YouTube thumbnail chain.
 */
import type { AutoAnalyzeState, LearningCounts, ResourceMetadata } from '../../../data/records';

export interface AnalysisButtonLook {
  label: string;
  /** A spinner instead of the map icon. */
  busy: boolean;
  analyzed: boolean;
}

const analysisLooks: Record<AutoAnalyzeState | 'none', AnalysisButtonLook> = {
  none: { label: 'Deep Dive', busy: false, analyzed: false },
  pending: { label: 'Queued', busy: true, analyzed: false },
  analyzing: { label: 'Analyzing…', busy: true, analyzed: false },
  analyzed: { label: 'View Insights', busy: false, analyzed: true },
  failed: { label: 'Analysis Failed', busy: false, analyzed: false },
  quota_skipped: { label: 'Deep Dive', busy: false, analyzed: false },
};

export function analysisButtonLook(
  status: AutoAnalyzeState | undefined | null,
): AnalysisButtonLook {
  return (status && analysisLooks[status]) || analysisLooks.none;
}

export interface LearningProgress {
  total: number;
  learned: number;
  progressPercentage: number;
  /** Both counts are present. */
  known: boolean;
}

export function learningProgressOf(counts: LearningCounts | null | undefined): LearningProgress {
  if (!counts || !('New' in counts) || !('Learned' in counts)) {
    return { total: 0, learned: 0, progressPercentage: 0, known: false };
  }
  const learned = Number(counts.Learned) || 0;
  const total = (Number(counts.New) || 0) + learned;
  return {
    total,
    learned,
    progressPercentage: total > 0 ? (learned / total) * 100 : 0,
    known: true,
  };
}

/** The date a tile shows: the resource's own `metadata.date` when it has one of its kind, else the preview's. */
export function tileDateValue(
  metadata: ResourceMetadata | null | undefined,
  previewDate: string | undefined,
): string | number | undefined {
  const own = metadata?.date;
  if (typeof own === 'string' || typeof own === 'number') return own;
  return previewDate;
}

const shortDate = new Intl.DateTimeFormat('en-US', {
  month: 'short',
  day: 'numeric',
  year: 'numeric',
});

/** "Mar 4, 2025" for a date text or epoch milliseconds; "" for none, zero or an unreadable value. */
export function formatTileDate(value: string | number | undefined | null): string {
  if (value === undefined || value === null || value === '' || value === 0) return '';
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? '' : shortDate.format(date);
}

/** Whole minutes of a duration in seconds; 10 s when absent, 0 for a value that is no number. */
export function durationLabel(duration: unknown): string {
  const seconds = duration === undefined || duration === null ? 10 : Number(duration);
  const minutes = Number.isFinite(seconds) ? Math.floor(seconds / 60) : 0;
  return `${minutes} mins`;
}

/** The host name a preview shows: without its first "www.", or the fallback when the link does not parse. */
export function displayHostName(link: string, fallback: string): string {
  try {
    return new URL(link).hostname.replace(/www\./, '');
  } catch {
    return fallback;
  }
}

/** True when the text parses as an absolute URL. */
export function isAbsoluteUrl(text: string | null | undefined): boolean {
  if (!text) return false;
  try {
    new URL(text);
    return true;
  } catch {
    return false;
  }
}

/** YouTube's thumbnail image host (a setting of the web client). */
export const youtubeThumbnailHost = 'https://i.ytimg.com';

export function youtubeThumbnailUrl(videoId: string): string {
  return `${youtubeThumbnailHost}/vi/${encodeURIComponent(videoId)}/maxresdefault.jpg`;
}

/** The next, smaller thumbnail after one failed to load; null after the smallest. */
export function nextThumbnail(source: string): string | null {
  if (source.includes('maxresdefault'))
    return source.replace('/maxresdefault.jpg', '/sddefault.jpg');
  if (source.includes('sddefault')) return source.replace('/sddefault.jpg', '/hqdefault.jpg');
  if (source.endsWith('/hqdefault.jpg')) return source.replace(/\/hqdefault\.jpg$/, '/default.jpg');
  return null;
}

export const youtubeUnavailablePhrases = [
  'playback on other websites has been disabled',
  'playback has been disabled',
  'video unavailable',
  'private video',
  'video not available',
  'embedding disabled',
  'this video is not available',
  'watch on youtube',
  'playback disabled',
] as const;
