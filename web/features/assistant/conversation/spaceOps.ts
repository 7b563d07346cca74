import { startAutoAnalysis } from '../../../data/analysis/autoAnalyzeSlice';
import { getResourceTypeFromUrl } from '../../../data/links/linkKinds';
import { ResourceType, type ResourceLinkInput, type Space } from '../../../data/records';
import { spaceThunks } from '../../../data/spaces/spaceThunks';
import type { Outcome, WriteOutcome } from './conversationResults';
import type { OperationServices, ValidatedLink } from './conversationTypes';

// ---------------------------------------------------------------------------
// The assistant's operations on spaces. Each asks the back end (or the
// store) and hands back an outcome; what the conversation makes of it is the
// results table's (conversationResults.ts).
// ---------------------------------------------------------------------------

const similarityFloor = 0.35;
const suggestionLimit = 3;

function words(text: string): string[] {
  return text
    .toLowerCase()
    .split(/\s+/)
    .filter((word) => word !== '');
}

/** The edit distance of two strings (insertions, deletions and substitutions cost 1). */
export function levenshteinDistance(a: string, b: string): number {
  let previous = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i += 1) {
    const current = [i];
    for (let j = 1; j <= b.length; j += 1) {
      const substitution = previous[j - 1]! + (a[i - 1] === b[j - 1] ? 0 : 1);
      current.push(Math.min(previous[j]! + 1, current[j - 1]! + 1, substitution));
    }
    previous = current;
  }
  return previous[b.length]!;
}

/**
 * How much a space title resembles a query, from 0 to 1: by the query's
 * words found in the title, or, for a query of one short word, by the edit
 * distance of the whole texts.
 */
export function titleSimilarity(query: string, title: string): number {
  const queryWords = words(query);
  if (queryWords.length === 0) return 0;
  const titleWords = words(title);
  let exact = 0;
  let partial = 0;
  for (const word of queryWords) {
    if (titleWords.includes(word)) {
      exact += 1;
      partial += 1;
    } else if (titleWords.some((t) => t.includes(word) || word.includes(t))) {
      partial += 1;
    }
  }
  if (queryWords.length === 1 && queryWords[0]!.length <= 3) {
    const [longer, shorter] = query.length > title.length ? [query, title] : [title, query];
    if (longer.length === 0) return 1;
    return (
      (longer.length - levenshteinDistance(longer.toLowerCase(), shorter.toLowerCase())) /
      longer.length
    );
  }
  return (0.8 * partial) / queryWords.length + (0.2 * exact) / queryWords.length;
}

/**
 * Up to three spaces whose titles resemble the query, best first; when none
 * resembles it enough, up to three whose title starts with the query or
 * holds it as a word. None without a signed-in user.
 */
export function findSimilarSpaces(
  query: string,
  spaces: readonly Space[],
  userId: string | undefined,
): Space[] {
  if (!userId) return [];
  try {
    const ranked = spaces
      .map((space) => ({ space, score: titleSimilarity(query, space.title ?? '') }))
      .filter(({ score }) => score > similarityFloor)
      .sort((a, b) => b.score - a.score)
      .slice(0, suggestionLimit)
      .map(({ space }) => space);
    if (ranked.length > 0) return ranked;
    const q = query.trim().toLowerCase();
    return spaces
      .filter((space) => {
        const title = (space.title ?? '').trim().toLowerCase();
        return title.startsWith(q) || title.split(/\s+/).includes(q);
      })
      .slice(0, suggestionLimit);
  } catch {
    return [];
  }
}

/** The name of the playlist a batch of links is saved as. */
export function getBatchSpaceName(links: readonly ValidatedLink[]): string {
  return links.length > 0 &&
    links.every((link) => getResourceTypeFromUrl(link.url) === ResourceType.YOUTUBE)
    ? 'Imported from YouTube'
    : 'Imported batch';
}

/**
 * The spaces that resemble the name the user typed. It answers on a later
 * microtask, so a caller that starts it without waiting and then sets its
 * own state is overtaken by the suggestion's state.
 */
export async function findSuggestions(
  services: OperationServices,
  query: string,
): Promise<Outcome> {
  await Promise.resolve();
  const candidates = findSimilarSpaces(query, services.searchableSpaces(), services.userId);
  return candidates.length > 0 ? { kind: 'found', query, candidates } : { kind: 'no_match', query };
}

/** The full record of a suggested space that was picked. */
export async function loadPickedSpace(services: OperationServices, space: Space): Promise<Outcome> {
  try {
    const loaded = await services
      .dispatch(spaceThunks.getSpaceById({ spaceId: space.id }))
      .unwrap();
    return { kind: 'picked', space, loaded };
  } catch {
    return { kind: 'picked', space, loaded: undefined };
  }
}

function resourceEntry(link: ValidatedLink): ResourceLinkInput {
  const entry: ResourceLinkInput = { title: link.title || link.url, url: link.url };
  if (link.playlistContext)
    entry.metadata = {
      sourcePlaylistId: link.playlistContext.playlistId,
      sourcePlaylistUrl: link.playlistContext.playlistUrl,
    };
  return entry;
}

function playlistFields(services: OperationServices, links: readonly ValidatedLink[]) {
  return services.isAddPlaylistMode
    ? { createPlaylist: true, playlistName: getBatchSpaceName(links) }
    : {};
}

/** Adds links to an existing space, and follows the analysis of those it accepted. */
export async function addLinksToSpace(
  services: OperationServices,
  space: Space,
  links: ValidatedLink[],
): Promise<WriteOutcome> {
  let result;
  try {
    result = await services
      .dispatch(
        spaceThunks.addLinks({
          spaceId: space.id,
          data: {
            resources: links.map(resourceEntry),
            addMode: services.isAddPlaylistMode ? 'playlist' : 'individual',
            ...playlistFields(services, links),
          },
        }),
      )
      .unwrap();
  } catch {
    return { kind: 'save_failed', space, links };
  }
  // The links are saved whatever became of the conversation: follow their analysis.
  services.dispatch(startAutoAnalysis(result));
  const addedCount = typeof result?.addedCount === 'number' ? result.addedCount : undefined;
  return { kind: 'saved', space, sent: links.length, addedCount };
}

/** Creates a new space with links. */
export async function createSpaceWith(
  services: OperationServices,
  name: string,
  links: ValidatedLink[],
  urls: string[],
): Promise<WriteOutcome> {
  let created: Space;
  try {
    if (!services.userId) throw new Error('Not signed in');
    created = await services
      .dispatch(
        spaceThunks.createSpace({
          userId: services.userId,
          data: {
            title: name.trim(),
            description: '',
            resources: links.map(resourceEntry),
            ...playlistFields(services, links),
          },
        }),
      )
      .unwrap();
  } catch {
    return { kind: 'create_failed', name, links };
  }
  return { kind: 'created', name, sent: links.length, id: created?.id || undefined, urls };
}

/** The user's spaces, to pick for a merge; none when they cannot be listed. */
export async function listSpacesToMerge(services: OperationServices): Promise<Outcome> {
  let spaces: Space[] = [];
  if (services.userId) {
    try {
      const answer = await services
        .dispatch(spaceThunks.getUserSpaces({ userId: services.userId, viewMode: 'all' }))
        .unwrap();
      spaces = Array.isArray(answer) ? answer : Array.isArray(answer?.data) ? answer.data : [];
    } catch {
      spaces = [];
    }
  }
  return { kind: 'merge_listed', spaces };
}

/** Creates the merged space; the spaces it was merged from stay as they are. */
export async function createMergedSpace(
  services: OperationServices,
  merge: {
    name: string;
    description: string;
    resources: { title: string; url: string }[];
    count: number;
  },
): Promise<WriteOutcome> {
  const { name, description, resources, count } = merge;
  let created: Space;
  try {
    if (!services.userId) throw new Error('Not signed in');
    created = await services
      .dispatch(
        spaceThunks.createSpace({
          userId: services.userId,
          data: { title: name, description, resources },
        }),
      )
      .unwrap();
  } catch {
    return { kind: 'merge_failed' };
  }
  return { kind: 'merged', name, unique: resources.length, count, id: created?.id || undefined };
}
