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
import type {
  ConversationContext,
  LinkStatus,
  PlaylistContext,
  ValidatedLink,
} from './conversationTypes';
import { checkLinkReachable } from './reachability';
import { linkDomain } from './savedLinks';
import { noValidLinksText, saveValidatedLinks } from './spaceOps';

export { checkLinkReachable, isLocalHost, trustedLinkDomains } from './reachability';
export { linkDomain, toValidatedLinks } from './savedLinks';

export const noLinksText =
  "I didn't find any links in your message. Please share the links you'd like to add to your space, or type 'reset' to start it over.";

/** The links in their order, each URL once. */
function withoutRepeatedUrls(links: readonly ValidatedLink[]): ValidatedLink[] {
  const seen = new Set<string>();
  return links.filter((link) => !seen.has(link.url) && Boolean(seen.add(link.url)));
}

/** How long after a clean check the links are saved on their own. */
export const autoSaveDelayMs = 1000;

/**
 * The links in a text: every run from "http://" or "https://" to the next
 * white space, then every line that looks like a bare address (given
 * "https://"), without exact repeats.
 */
export function extractLinks(text: string): string[] {
  const runs = text.match(/https?:\/\/\S+/g) ?? [];
  const lines = text
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '' && line.includes('.') && !line.includes(' ') && line.length > 4)
    .map((line) => (line.startsWith('http') ? line : `https://${line}`));
  return [...new Set([...runs, ...lines])];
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

export interface ProcessLinksOptions {
  /** Save a clean batch on its own a second later (the default); false always shows the summary. */
  autoSave?: boolean;
}

/** Thrown to stop a batch whose conversation has gone (reset or closed). */
const gone = Symbol('conversation gone');

/**
 * Checks one batch of links, one after another, and keeps the good ones.
 * A clean batch with somewhere to go is saved a second later; any other
 * batch ends in a summary. In add-playlist mode YouTube playlists are first
 * expanded into their videos.
 */
export async function processLinks(
  ctx: ConversationContext,
  links: readonly string[],
  { autoSave = true }: ProcessLinksOptions = {},
): Promise<void> {
  const stillCurrent = () => {
    if (!ctx.isCurrent()) throw gone;
  };
  ctx.update({ processing: true });
  try {
    const batch: BatchEntry[] = [];
    let expanded = false;
    for (const link of links) {
      if (!(ctx.isAddPlaylistMode && isYouTubePlaylistUrl(link))) {
        batch.push({ url: link });
        continue;
      }
      ctx.addBotMessage(
        "I've detected a YouTube playlist! Let me extract the individual videos for you...",
      );
      let answer: Awaited<ReturnType<typeof extractPlaylistLinks>> | undefined;
      try {
        answer = await extractPlaylistLinks(link);
        stillCurrent();
      } catch (error) {
        if (error === gone) throw error;
        stillCurrent();
        ctx.toastError('Failed to extract links from playlist');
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
    ctx.addBotMessage(
      count > 1
        ? `Perfect! I found ${count} total links${expanded ? ' after extraction' : ''}. Let me validate them...`
        : count === 1
          ? 'Perfect! I found 1 link. Let me validate it...'
          : noLinksText,
      { processingLinks: true },
    );

    const { validatedLinks: earlier, unsavedLinks: kept = [] } = ctx.read();
    const accepted: ValidatedLink[] = [];
    // Links of a save that failed, pasted again: no duplicates, they go with this batch.
    const retried: ValidatedLink[] = [];
    const rejected: { url: string; message: string }[] = [];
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

    const { validatedLinks, pickedSpace, spaceName, unsavedLinks = [] } = ctx.read();
    ctx.update({ validatedLinks: [...validatedLinks, ...accepted] });

    const valid = [...retried, ...accepted];
    const clean = rejected.length === 0 && valid.length > 0;
    const hasDestination = pickedSpace !== undefined || spaceName.trim() !== '';
    if (autoSave && clean && hasDestination) {
      ctx.update({ autoSaving: true });
      // The links of a save that failed go with this batch. The user has
      // seen them accepted: a reset within that second does not lose them.
      const batchToSave = withoutRepeatedUrls([...unsavedLinks, ...accepted]);
      const destination = { pickedSpace, spaceName };
      ctx.scheduleBeyondReset(autoSaveDelayMs, (now) => {
        void saveValidatedLinks(now, batchToSave, { destination });
      });
      return;
    }
    ctx.update({ autoSaving: false });
    const issues =
      rejected.length > 0
        ? `❌ ${rejected.length} links had issues:\n${rejected
            .map(({ url, message }) => `  • ${url}\n    ${message}\n`)
            .join('')}\n`
        : '';
    const ready =
      ctx.targetSpace() === undefined
        ? `🎯 Your space "${pickedSpace?.title ?? spaceName}" is ready!\n\n`
        : '';
    ctx.addBotMessage(
      `✨ I've analyzed ${count} total links:\n\n${issues}✅ ${valid.length} links are valid.\n${ready}`,
      { validatedLinks: valid },
    );
    if (valid.length === 0) {
      // Nothing to save from this batch (the links were all refused, or
      // were there already): wait for other links.
      ctx.addBotMessage(noValidLinksText);
      ctx.update({ state: 'waiting_links' });
      return;
    }
    ctx.update({ state: 'ready_to_create' });
  } catch (error) {
    if (error === gone) return;
    ctx.addBotMessage(
      '😔 Sorry, something went wrong while processing your links. Please try again!',
    );
    ctx.update({ state: 'waiting_links' });
  } finally {
    if (ctx.isCurrent()) ctx.update({ processing: false });
  }
}
