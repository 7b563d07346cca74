/**
 * The gallery's derived lists, as pure functions of its inputs: tag counts,
 * the tag filter, type counts, the type or playlist filter, the stable sort,
 * the pages and the preview data of a shown resource.
 */
import type { Playlist, Resource } from '../../../data/records';
import {
  contentClasses,
  isPlaylistFilter,
  matchesTypeFilter,
  type ContentClass,
} from './resourceFilters';

export const pageSize = 50;

export type SortOption = 'date-desc' | 'date-asc' | 'title-asc' | 'title-desc';

export interface TagCount {
  tag: string;
  count: number;
}

/** The preview data of one shown resource. */
export interface PreviewMetadata {
  title: string;
  description: string;
  image: string;
  siteName: string;
  author?: string;
  date?: string;
}

/** Totals per tag over the whole list, largest first; equal totals in the order first met. */
export function tagCounts(resources: readonly Resource[]): TagCount[] {
  const totals = new Map<string, number>();
  for (const resource of resources) {
    const tags = resource.tagHighlights;
    if (!tags) continue;
    for (const [tag, entry] of Object.entries(tags)) {
      const count = Number(entry?.count) || 0;
      totals.set(tag, (totals.get(tag) ?? 0) + count);
    }
  }
  // Array sort is stable, so ties keep insertion order.
  return [...totals].map(([tag, count]) => ({ tag, count })).sort((a, b) => b.count - a.count);
}

/** The resources carrying one of the tags (the key's presence decides); all of them with no tag. */
export function tagFiltered(resources: readonly Resource[], tags: readonly string[]): Resource[] {
  if (tags.length === 0) return resources as Resource[];
  return resources.filter((resource) => {
    const own = resource.tagHighlights;
    return own != null && tags.some((tag) => Object.prototype.hasOwnProperty.call(own, tag));
  });
}

export function typeCounts(resources: readonly Resource[]): Record<ContentClass, number> {
  const counts = { youtube: 0, pdf: 0, articles: 0, social: 0 };
  for (const resource of resources) {
    for (const id of contentClasses) if (matchesTypeFilter(resource, id)) counts[id] += 1;
  }
  return counts;
}

/**
 * The resources the filter shows: by type in list order, or a playlist's
 * resources in the playlist's order (only those of the given list).
 */
export function filteredResources(
  resources: readonly Resource[],
  filter: string,
  loadedPlaylist: Pick<Playlist, 'resources'> | null,
): Resource[] {
  if (!isPlaylistFilter(filter)) return resources.filter((r) => matchesTypeFilter(r, filter));
  const order = loadedPlaylist?.resources;
  if (!order || order.length === 0) return [];
  const byId = new Map(resources.map((resource) => [resource.id, resource]));
  const out: Resource[] = [];
  for (const entry of order) {
    const found = entry && byId.get(entry.id);
    if (found) out.push(found);
  }
  return out;
}

function timeOf(value: unknown): number | null {
  if (typeof value !== 'string' && typeof value !== 'number') return null;
  const time = new Date(value).getTime();
  return Number.isNaN(time) ? null : time;
}

const titleCollator = new Intl.Collator(undefined, { sensitivity: 'base' });

function compareBy(option: 'title-asc' | 'title-desc'): (a: Resource, b: Resource) => number {
  return option === 'title-asc'
    ? (a, b) => titleCollator.compare(a.title ?? '', b.title ?? '')
    : (a, b) => titleCollator.compare(b.title ?? '', a.title ?? '');
}

/** A sorted copy; ties (an unreadable date included) keep the given order. */
export function sortResources(resources: readonly Resource[], option: SortOption): Resource[] {
  if (option === 'date-asc' || option === 'date-desc') {
    // Each date is read once. A date that does not parse ties with
    // everything, which is not a consistent order for a comparison sort:
    // sort the datable ones and put the others back in their places
    // relative to the list.
    const sign = option === 'date-asc' ? 1 : -1;
    const times = resources.map((resource) => timeOf(resource.updatedAt));
    const datable: number[] = [];
    times.forEach((time, i) => {
      if (time !== null) datable.push(i);
    });
    datable.sort((a, b) => sign * (times[a]! - times[b]!));
    if (datable.length === resources.length) return datable.map((i) => resources[i]!);
    let next = 0;
    return resources.map((resource, i) =>
      times[i] === null ? resource : resources[datable[next++]!]!,
    );
  }
  return [...resources].sort(compareBy(option));
}

export function pageCount(total: number): number {
  return Math.ceil(total / pageSize);
}

export function pageSlice<T>(sorted: readonly T[], page: number): T[] {
  const start = (page - 1) * pageSize;
  return sorted.slice(start, start + pageSize);
}

/**
 * The page to show once the list has changed under it: the same page while
 * it still exists, else the last page (1 for an empty list).
 */
export function clampPage(page: number, total: number): number {
  return Math.min(page, Math.max(1, pageCount(total)));
}

/** "{first}–{last} of {total}" for a page. */
export function pageRangeText(page: number, total: number): string {
  const first = (page - 1) * pageSize + 1;
  const last = Math.min(page * pageSize, total);
  return `${first}–${last} of ${total}`;
}

/** The host name of an absolute URL, or the empty text. */
export function hostNameOf(link: string | null | undefined): string {
  if (!link) return '';
  try {
    return new URL(link).hostname;
  } catch {
    return '';
  }
}

function text(value: unknown): string | undefined {
  return value == null ? undefined : String(value);
}

export function previewMetadataOf(resource: Resource): PreviewMetadata {
  const base = {
    title: resource.title ?? '',
    description: resource.description ?? '',
  };
  const meta = resource.metadata;
  if (!meta) return { ...base, image: '', siteName: hostNameOf(resource.link) };
  const siteName = text(meta.siteName);
  const uploadDate = text(meta.upload_date);
  const preview: PreviewMetadata = {
    ...base,
    image: text(meta.thumbnail) ?? '',
    siteName: siteName ? siteName : hostNameOf(resource.link),
  };
  const author = text(meta.uploader);
  if (author !== undefined) preview.author = author;
  const date = uploadDate ? uploadDate : text(meta.publishDate);
  if (date !== undefined) preview.date = date;
  return preview;
}

/** Resource ids in `selection` that are every one in the playlist (the menu's remove state). */
export function allInPlaylist(selected: readonly Resource[], playlistId: string): boolean {
  return (
    selected.length > 0 &&
    selected.every((resource) => (resource.playlists ?? []).some((p) => p?.id === playlistId))
  );
}
