import {
  getLinkedInPostId,
  getResourceTypeFromUrl,
  getTweetId,
  getYouTubePlaylistId,
  isYouTubePlaylistUrl,
  parseYouTubeUrl,
} from '../../../data/links/linkKinds';
import { ResourceType } from '../../../data/records';
import { extractPlaylistLinks } from '../../../data/spaces/spaceService';
import type { Outcome, RejectedLink } from './conversationResults';
import type {
  LinkStatus,
  OperationServices,
  PlaylistContext,
  ValidatedLink,
} from './conversationTypes';
import { checkLinkReachable } from './reachability';
import { linkDomain } from './savedLinks';

export { checkLinkReachable, isLocalHost, trustedLinkDomains } from './reachability';
export { linkDomain, toValidatedLinks } from './savedLinks';

/**
 * The links in a text: every run from "http://" or "https://" to the next
 * white space, then every line that looks like a bare address (given
 * "https://"), without exact repeats.
 */
const isBareAddress = (line: string) =>
  line !== '' && line.includes('.') && !line.includes(' ') && line.length > 4;

export function extractLinks(text: string): string[] {
  const runs = text.match(/https?:\/\/\S+/g) ?? [];
  const lines = text
    .split('\n')
    .map((line) => line.trim())
    .filter(isBareAddress)
    .map((line) => (line.startsWith('http') ? line : `https://${line}`));
  return [...new Set([...runs, ...lines])];
}

/** The text up to where its first link begins (all of it when it holds none). */
export function textBeforeLinks(text: string): string {
  const run = text.search(/https?:\/\//);
  let end = run < 0 ? text.length : run;
  let offset = 0;
  for (const line of text.split('\n')) {
    if (offset >= end) break;
    if (isBareAddress(line.trim())) {
      end = offset;
      break;
    }
    offset += line.length + 1;
  }
  return text.slice(0, end);
}

/** The text with its links blanked out: the words around them. */
export function textOutsideLinks(text: string): string {
  return text
    .split('\n')
    .map((line) => (isBareAddress(line.trim()) ? '' : line.replace(/https?:\/\/\S+/g, ' ')))
    .join('\n');
}

/** Whether a text is an address, read as https when it has no http(s) scheme. */
export function isValidUrlFormat(text: string): boolean {
  const address =
    text.startsWith('http://') || text.startsWith('https://') ? text : `https://${text}`;
  try {
    new URL(address);
    return true;
  } catch {
    return false;
  }
}

/** Whether two links name the same content, by the kind of the new one. */
function sameContent(kind: ResourceType, url: string, earlier: string): boolean {
  const sameId = (id: (u: string) => string | null) => {
    const a = id(url);
    return a !== null && a === id(earlier);
  };
  switch (kind) {
    case ResourceType.YOUTUBE:
      return sameId((u) => parseYouTubeUrl(u).videoId);
    case ResourceType.TWITTER:
      return sameId(getTweetId);
    case ResourceType.LINKEDIN:
      return sameId(getLinkedInPostId);
    default:
      return url.trim().toLowerCase() === earlier.trim().toLowerCase();
  }
}

/** Checks one link against its format, the links accepted earlier and whether it answers. */
export async function validateLink(
  url: string,
  earlierLinks: readonly ValidatedLink[],
): Promise<LinkStatus> {
  if (url.trim() === '') return { isValid: false, isChecking: false };
  if (!isValidUrlFormat(url))
    return { isValid: false, isChecking: false, message: 'Invalid URL format' };
  const kind = getResourceTypeFromUrl(url.trim());
  if (earlierLinks.some((link) => sameContent(kind, url, link.url)))
    return {
      isValid: false,
      isChecking: false,
      message: `Duplicate ${kind} content`,
      isDuplicate: true,
    };
  const reachable = await checkLinkReachable(url);
  return {
    isValid: true,
    isChecking: false,
    isAccessible: reachable,
    message: reachable ? 'Link is valid' : 'Link is not accessible',
  };
}

const kindTitles: Partial<Record<ResourceType, string>> = {
  [ResourceType.YOUTUBE]: 'YouTube Video',
  [ResourceType.TWITTER]: 'Twitter Post',
  [ResourceType.LINKEDIN]: 'LinkedIn Post',
  [ResourceType.PDF]: 'PDF Document',
};

/** The title a new link gets: by its kind, else by its host ("Example.com Link"). */
export function defaultLinkTitle(url: string): string {
  const byKind = kindTitles[getResourceTypeFromUrl(url)];
  if (byKind) return byKind;
  try {
    const host = new URL(url.startsWith('http') ? url : `https://${url}`).hostname.replace(
      'www.',
      '',
    );
    return `${host.charAt(0).toUpperCase()}${host.slice(1)} Link`;
  } catch {
    return 'Web Link';
  }
}

function playlistPage(playlistId: string): string {
  return `https://www.youtube.com/playlist?list=${encodeURIComponent(playlistId)}`;
}

interface BatchEntry {
  url: string;
  playlistId?: string;
  playlistUrl?: string;
}

/** The links a batch is checked against. */
export interface KnownLinks {
  /** Every link accepted so far: a new one naming the same content is a duplicate. */
  earlier: readonly ValidatedLink[];
  /** Links of a save that failed: pasted again, they are valid without a check. */
  kept: readonly ValidatedLink[];
  /** False: the batch is never saved on its own. */
  autoSave: boolean;
}

/** Thrown to stop a batch whose conversation has gone (reset or closed). */
const gone = Symbol('conversation gone');

/**
 * Checks one batch of links, one after another. In add-playlist mode
 * YouTube playlists are first expanded into their videos. What it finds on
 * the way (a playlist, the batch's size) is reported as it goes; the result
 * of the checks is the outcome, from which the results table decides
 * whether the links are saved or summed up.
 */
export async function checkLinks(
  services: Pick<OperationServices, 'isAddPlaylistMode' | 'isCurrent'>,
  links: readonly string[],
  { earlier, kept, autoSave }: KnownLinks,
  report: (outcome: Outcome) => void,
): Promise<Outcome> {
  const stillCurrent = () => {
    if (!services.isCurrent()) throw gone;
  };
  try {
    const batch: BatchEntry[] = [];
    let expanded = false;
    for (const link of links) {
      if (!(services.isAddPlaylistMode && isYouTubePlaylistUrl(link))) {
        batch.push({ url: link });
        continue;
      }
      report({ kind: 'playlist_detected' });
      let answer: Awaited<ReturnType<typeof extractPlaylistLinks>> | undefined;
      try {
        answer = await extractPlaylistLinks(link);
        stillCurrent();
      } catch (error) {
        if (error === gone) throw error;
        stillCurrent();
        report({ kind: 'playlist_unread' });
      }
      if (answer?.success === true && Array.isArray(answer.links)) {
        const playlistId = getYouTubePlaylistId(link);
        for (const entry of answer.links) {
          batch.push(
            playlistId ? { url: entry.url, playlistId, playlistUrl: link } : { url: entry.url },
          );
          expanded = true;
        }
      } else {
        batch.push({ url: link });
      }
    }

    const count = batch.length;
    report({ kind: 'announced', count, expanded });

    const accepted: ValidatedLink[] = [];
    const retried: ValidatedLink[] = [];
    const rejected: RejectedLink[] = [];
    for (const entry of batch) {
      const kind = getResourceTypeFromUrl(entry.url.trim());
      const keptLink = kept.find((link) => sameContent(kind, entry.url, link.url));
      if (keptLink) {
        if (!retried.includes(keptLink)) retried.push(keptLink);
        continue;
      }
      const status = await validateLink(entry.url, earlier);
      stillCurrent();
      if (!(status.isValid && status.isAccessible)) {
        rejected.push({ url: entry.url, message: status.message || 'Link validation failed' });
        continue;
      }
      const ownList = getYouTubePlaylistId(entry.url);
      const playlistContext: PlaylistContext | undefined =
        entry.playlistId && entry.playlistUrl
          ? { playlistId: entry.playlistId, playlistUrl: entry.playlistUrl }
          : ownList
            ? { playlistId: ownList, playlistUrl: playlistPage(ownList) }
            : undefined;
      accepted.push({
        url: entry.url,
        title: defaultLinkTitle(entry.url),
        status,
        contentType: getResourceTypeFromUrl(entry.url),
        domain: linkDomain(entry.url),
        ...(playlistContext ? { playlistContext } : {}),
      });
    }
    return { kind: 'checked', count, accepted, retried, rejected, autoSave };
  } catch {
    // A batch whose conversation has gone ends the same way: its outcome
    // is dropped with the conversation.
    return { kind: 'check_failed' };
  }
}
