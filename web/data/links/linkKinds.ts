import { ResourceType } from '../records';

/**
 * The public hosts of the outside services whose links we recognise. The
 * learning app's host and the research repository are deployment settings.
 */
export const linkHosts = {
  youtube: 'youtube.com',
  youtubeShort: 'youtu.be',
  x: 'x.com',
  twitter: 'twitter.com',
  linkedin: 'linkedin.com',
  googleDocs: 'docs.google.com',
  googleDrive: 'drive.google.com',
  notion: 'notion.so',
  fennwick: 'fennwick.app',
  chatgpt: 'chatgpt.com',
  github: 'github.com',
  githubRaw: 'raw.githubusercontent.com',
  arxiv: 'arxiv.org',
} as const;

/** Hosts whose PDFs the workspace shows through the document viewer instead of directly. */
export const fallbackViewerPdfHosts: readonly string[] = ['escholarship.org'];

// ---------------------------------------------------------------------------
// Link kinds. A service is recognised by the link's host name as a browser
// reads it (user info, backslashes, letter case and a trailing dot taken
// into account), never by text elsewhere in the link, so a look-alike such
// as "evil.example/?linkedin.com" or "youtube.com.evil.example" is a plain
// web page. A link typed without a scheme is read as https.
// ---------------------------------------------------------------------------

/** An http(s) link as a browser reads it, one without a scheme read as https; null for others. */
function parseLink(url: string): URL | null {
  if (url.trim() === '') return null;
  return parseHttpUrl(/^\s*[a-z][a-z\d+.-]*:/i.test(url) ? url : `https://${url}`);
}

/** The kind of a saved link. */
export function getResourceTypeFromUrl(url: string | null | undefined): ResourceType {
  if (!url) return ResourceType.WEBPAGE;
  const parsed = parseLink(url);
  const host = parsed ? parsed.hostname.toLowerCase().replace(/\.$/, '') : null;
  const path = parsed?.pathname ?? '';
  const on = (service: string) => host !== null && isHostOrSubdomain(host, service);
  if (on(linkHosts.youtube) || (on(linkHosts.youtubeShort) && path.length > 1))
    return ResourceType.YOUTUBE;
  if (url.startsWith(`https://${linkHosts.arxiv}/pdf/`) || url.toLowerCase().endsWith('.pdf'))
    return ResourceType.PDF;
  if (
    host !== null &&
    [linkHosts.x, linkHosts.twitter].some((h) => host === h || host === `www.${h}`)
  )
    return ResourceType.TWITTER;
  if (on(linkHosts.linkedin)) return ResourceType.LINKEDIN;
  if (on(linkHosts.googleDocs) && path.startsWith('/document')) return ResourceType.GOOGLE_DOC;
  if (on(linkHosts.googleDrive)) return ResourceType.GOOGLE_DRIVE;
  if (on(linkHosts.notion)) return ResourceType.NOTION;
  if (on(linkHosts.fennwick)) return ResourceType.FENN_WICK;
  if (on(linkHosts.chatgpt) && path.startsWith('/share/')) return ResourceType.CHATGPT;
  if (on(linkHosts.github)) return ResourceType.GITHUB;
  return ResourceType.WEBPAGE;
}

/** The id of a YouTube playlist link, or null. */
export function getYouTubePlaylistId(url: string | null | undefined): string | null {
  if (typeof url !== 'string') return null;
  const playlistPage = /\/playlist[?&]list=([A-Za-z0-9_-]+)/.exec(url);
  if (playlistPage) return playlistPage[1]!;
  if (!url.includes(linkHosts.youtube) && !url.includes(linkHosts.youtubeShort)) return null;
  return /[?&]list=([A-Za-z0-9_-]+)/.exec(url)?.[1] ?? null;
}

export function isYouTubePlaylistUrl(url: string | null | undefined): boolean {
  return getYouTubePlaylistId(url) !== null;
}

/** The status id of a post on X or Twitter, or null. */
export function getTweetId(url: string | null | undefined): string | null {
  if (typeof url !== 'string') return null;
  return /(?:x\.com|twitter\.com)\/[A-Za-z0-9_]+\/status\/(\d+)/.exec(url)?.[1] ?? null;
}

/** The activity or ugcPost number of a LinkedIn post link, or null. */
export function getLinkedInPostId(url: string | null | undefined): string | null {
  if (typeof url !== 'string') return null;
  const activity = /activity-(\d+)/.exec(url);
  if (activity) return activity[1]!;
  const post =
    /linkedin\.com\/(?:feed\/update|posts)\/(?:urn:li:(?:activity|ugcPost):)?(\d+)|-ugcPost-(\d+)/.exec(
      url,
    );
  return post ? (post[1] ?? post[2] ?? null) : null;
}

// ---------------------------------------------------------------------------
// Addresses to frame or embed. These parse the link and recognise a service
// only by its real host name (the host itself or a subdomain of it) on http
// or https, so a look-alike such as "youtube.com.evil.example" never turns
// into a frame address. A link that is not an absolute http(s) address gives
// the empty text: "javascript:" and "data:" links must never reach a frame.
// ---------------------------------------------------------------------------

function parseHttpUrl(url: string | null | undefined): URL | null {
  if (typeof url !== 'string' || url === '') return null;
  try {
    const parsed = new URL(url);
    return parsed.protocol === 'http:' || parsed.protocol === 'https:' ? parsed : null;
  } catch {
    return null;
  }
}

/** The link itself when it is an absolute http or https address, else null. */
export function httpUrlOrNull(url: string | null | undefined): string | null {
  return parseHttpUrl(url) ? (url as string) : null;
}

/** True when `hostname` is `host` or one of its subdomains. */
export function isHostOrSubdomain(hostname: string, host: string): boolean {
  const name = hostname.toLowerCase();
  return name === host || name.endsWith(`.${host}`);
}

function isOnHost(url: string | null | undefined, host: string): URL | null {
  const parsed = parseHttpUrl(url);
  return parsed && isHostOrSubdomain(parsed.hostname, host) ? parsed : null;
}

/** What an embed helper answers for a link it does not recognise: the link, when it is safe to frame. */
function unrecognised(url: string | null | undefined): string {
  return parseHttpUrl(url) ? (url as string) : '';
}

export type YouTubeVideoType = 'live' | 'shorts' | 'regular';

export interface ParsedYouTubeUrl {
  embedUrl: string;
  videoId: string | null;
  videoType: YouTubeVideoType | null;
}

const youtubeEmbedBase = 'https://www.youtube.com/embed/';
const regularIdMarkers = [
  /youtube\.com\/.*v=([^"&?/\s]{11})/,
  /youtube\.com(?:\/.*)?\/videos\/([^"&?/\s]{11})/,
  /youtube\.com(?:\/.*)?\/embed\/([^"&?/\s]{11})/,
  /youtu\.be\/([^"&?/\s]{11})/,
];

/** The video of a link by the text rules alone; the link need not carry a scheme. */
function youtubeVideo(url: string): { videoId: string; videoType: YouTubeVideoType } | null {
  const live = /youtube\.com\/live\/([A-Za-z0-9_-]{11})(?![A-Za-z0-9_-])/.exec(url);
  if (live) return { videoId: live[1]!, videoType: 'live' };
  const shorts = /youtube\.com\/shorts\/([A-Za-z0-9_-]{11})(?![A-Za-z0-9_-])/.exec(url);
  if (shorts) return { videoId: shorts[1]!, videoType: 'shorts' };
  for (const marker of regularIdMarkers) {
    const id = marker.exec(url)?.[1];
    if (id) return { videoId: id, videoType: 'regular' };
  }
  return null;
}

/** Whether the link is on YouTube's hosts, taking a link typed without a scheme as https. */
function isYouTubeAddress(url: string): boolean {
  const address = /^[a-z][a-z\d+.-]*:/i.test(url) ? url : `https://${url}`;
  return (
    (isOnHost(address, linkHosts.youtube) ?? isOnHost(address, linkHosts.youtubeShort)) !== null
  );
}

/**
 * The video of a YouTube link and its embed address; never throws. The id
 * is read from the text as typed; the embed address of the id is given only
 * for a link whose host really is YouTube's, any other keeps the link itself.
 */
export function parseYouTubeUrl(url: string | null | undefined): ParsedYouTubeUrl {
  try {
    const video = typeof url === 'string' ? youtubeVideo(url) : null;
    if (video) {
      const embedUrl = isYouTubeAddress(url as string)
        ? youtubeEmbedBase + video.videoId
        : unrecognised(url);
      return { embedUrl, ...video };
    }
  } catch {
    // Fall through to the unrecognised answer.
  }
  return { embedUrl: unrecognised(url), videoId: null, videoType: null };
}

/**
 * LinkedIn's embed address of a post link, by its ugcPost or activity
 * number; the link itself for another LinkedIn page, nothing for a link
 * that is not on LinkedIn.
 */
export function getLinkedInEmbedUrl(url: string | null | undefined): string {
  if (!isOnHost(url, linkHosts.linkedin)) return '';
  const text = url as string;
  const ugcPost = /ugcPost[:-](\d+)/.exec(text);
  if (ugcPost) return `https://www.linkedin.com/embed/feed/update/urn:li:ugcPost:${ugcPost[1]}`;
  const activity = /activity[/-](\d+)/.exec(text);
  if (activity) return `https://www.linkedin.com/embed/feed/update/urn:li:activity:${activity[1]}`;
  return text;
}

/** The preview address of a Google Docs document or a Google Drive file. */
export function toGoogleEmbedUrl(url: string | null | undefined): string {
  const docs = isOnHost(url, linkHosts.googleDocs);
  if (docs && docs.pathname.startsWith('/document')) {
    return (url as string).replace(/\/(?:edit|view|copy)[\s\S]*$/, '/preview');
  }
  if (isOnHost(url, linkHosts.googleDrive)) {
    const id = /[A-Za-z0-9_-]{25,}/.exec(url as string)?.[0];
    return id ? `https://${linkHosts.googleDrive}/file/d/${id}/preview` : (url as string);
  }
  return unrecognised(url);
}

/** The document viewer's address that shows the file at `address`. */
export function toDocumentViewerUrl(address: string): string {
  return `https://${linkHosts.googleDocs}/viewer?url=${encodeURIComponent(address)}&embedded=true`;
}

/**
 * A GitHub file shown through the document viewer; a "/blob/" page is first
 * turned into the file's raw-content address.
 */
export function toGithubPdfViewerUrl(url: string | null | undefined): string {
  if (!url) return url ?? '';
  const parsed = isOnHost(url, linkHosts.github);
  if (!parsed) return unrecognised(url);
  let address = url;
  const mainHost = parsed.hostname.toLowerCase();
  if (
    url.includes('/blob/') &&
    (mainHost === linkHosts.github || mainHost === `www.${linkHosts.github}`)
  ) {
    address = `https://${linkHosts.githubRaw}${parsed.pathname.replace('/blob/', '/')}${parsed.search}${parsed.hash}`;
  }
  return toDocumentViewerUrl(address);
}

/**
 * True for a PDF link whose host (lower case, without a leading "www.") is
 * an entry of `fallbackViewerPdfHosts` or a subdomain of one.
 */
export function isFallbackViewerPdfLink(url: string | null | undefined): boolean {
  if (!url || !url.toLowerCase().endsWith('.pdf')) return false;
  const parsed = parseHttpUrl(url);
  if (!parsed) return false;
  const host = parsed.hostname.toLowerCase().replace(/^www\./, '');
  return fallbackViewerPdfHosts.some((entry) => host === entry || host.endsWith(`.${entry}`));
}

// ---------------------------------------------------------------------------
// Location marks in analysis references, and avatar letters.
// ---------------------------------------------------------------------------

export type SourceLocation = { page: number } | { line: number; char: number };

/** The page mark "(P12)" or, failing that, the line mark "(L3:C14)" of a reference. */
export function parseSourceLocation(text: string | null | undefined): SourceLocation | null {
  if (typeof text !== 'string') return null;
  const page = /\(P(\d+)\)/.exec(text);
  if (page) {
    const number = parseInt(page[1]!, 10);
    return number >= 1 ? { page: number } : null;
  }
  const line = /\(L(\d+):C(\d+)\)/.exec(text);
  return line ? { line: parseInt(line[1]!, 10), char: parseInt(line[2]!, 10) } : null;
}

/** The first character of the trimmed text, upper-cased; "" for a blank text. */
export function getInitial(text: string | null | undefined): string {
  const first = Array.from((text ?? '').trim())[0];
  return first ? first.toUpperCase() : '';
}
