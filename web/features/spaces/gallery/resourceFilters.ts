import { getResourceTypeFromUrl } from '../../../data/links/linkKinds';
import type { Resource } from '../../../data/records';

/** The content-type filters of the gallery, in display order. */
export const resourceTypeFilters = [
  { id: 'all', label: 'All resources' },
  { id: 'youtube', label: 'YouTube' },
  { id: 'pdf', label: 'PDFs' },
  { id: 'articles', label: 'Articles' },
  { id: 'social', label: 'Social' },
] as const;

export type ResourceTypeFilterId = (typeof resourceTypeFilters)[number]['id'];
export type ContentClass = Exclude<ResourceTypeFilterId, 'all'>;

/** The four content classes that carry a count of their own. */
export const contentClasses: readonly ContentClass[] = ['youtube', 'pdf', 'articles', 'social'];

const playlistPrefix = 'playlist:';

export function isPlaylistFilter(filter: unknown): filter is string {
  return typeof filter === 'string' && filter.startsWith(playlistPrefix);
}

export function playlistFilter(playlistId: string): string {
  return playlistPrefix + playlistId;
}

/** The playlist id of a playlist filter. */
export function playlistIdOf(filter: string): string {
  return filter.slice(playlistPrefix.length);
}

// The class of each link met, so that a filter change over a long list
// does not run every link through the link rules again.
const classOfLink = new Map<string, ContentClass>();
const classCacheSize = 20000;

/** The content class of a resource, by its link alone (the stored type is not consulted). */
export function contentClassOf(resource: Pick<Resource, 'link'>): ContentClass {
  const link = resource.link ?? '';
  let known = classOfLink.get(link);
  if (known === undefined) {
    known = classOfLinkText(link);
    if (classOfLink.size >= classCacheSize) classOfLink.clear();
    classOfLink.set(link, known);
  }
  return known;
}

function classOfLinkText(link: string): ContentClass {
  if (link === '') return 'articles';
  switch (getResourceTypeFromUrl(link)) {
    case 'youtube':
      return 'youtube';
    case 'pdf':
      return 'pdf';
    case 'twitter':
    case 'linkedin':
      return 'social';
    default:
      return 'articles';
  }
}

export function matchesTypeFilter(resource: Pick<Resource, 'link'>, filter: string): boolean {
  if (filter === 'all') return true;
  if (isPlaylistFilter(filter)) return false;
  return contentClassOf(resource) === filter;
}
