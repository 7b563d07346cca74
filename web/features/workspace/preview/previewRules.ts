import {
  getResourceTypeFromUrl,
  getLinkedInEmbedUrl,
  isFallbackViewerPdfLink,
  isHostOrSubdomain,
  linkHosts,
  parseYouTubeUrl,
  toDocumentViewerUrl,
  toGithubPdfViewerUrl,
  toGoogleEmbedUrl,
  type SourceLocation,
} from '../../../data/links/linkKinds';
import { ResourceType, type Resource } from '../../../data/records';
import { frameableUrl, hasScheme, httpUrlOrNull } from './linkSafety';

/**
 * The kind the preview shows a link as. A link with a scheme other than
 * http(s) ("javascript:", "data:" ...) is never an embed of any service,
 * whatever host names its text contains: it counts as a plain page, which
 * has no address to frame.
 */
export function previewKindOf(link: string): ResourceType {
  if (hasScheme(link) && !httpUrlOrNull(link)) return ResourceType.WEBPAGE;
  return getResourceTypeFromUrl(link);
}

/** True when a link is something the preview can show at all. */
export function isShowableLink(link: unknown): link is string {
  return typeof link === 'string' && link !== '' && link !== '[object Object]';
}

/** Notion's page embed: the last segment of the link's path on Notion's site. Throws for a link that does not parse. */
export function notionEmbedUrl(link: string): string {
  const segments = new URL(link).pathname.split('/').filter(Boolean);
  const last = segments[segments.length - 1] ?? '';
  return `https://www.${linkHosts.notion}/${last}?v=embed`;
}

export interface PreviewAddress {
  kind: ResourceType;
  embedUrl: string | null;
  /** The video id of a YouTube link ("" when it has none). */
  videoId: string;
}

/** The kind, the address derived from the link, and the video id; throws where the derivation does. */
export function previewAddressOf(link: string): PreviewAddress {
  const kind = previewKindOf(link);
  let embedUrl: string | null;
  let videoId = '';
  switch (kind) {
    case ResourceType.NOTION:
      embedUrl = notionEmbedUrl(link);
      break;
    case ResourceType.YOUTUBE: {
      const parsed = parseYouTubeUrl(link);
      videoId = parsed.videoId ?? '';
      embedUrl = videoId ? `https://www.youtube.com/embed/${videoId}` : null;
      break;
    }
    case ResourceType.GOOGLE_DOC:
      embedUrl = toGoogleEmbedUrl(link);
      break;
    case ResourceType.LINKEDIN: {
      // Only LinkedIn's own embed pages go into the embed's frame, which
      // the library builds without a sandbox; any other address that merely
      // names LinkedIn is shown as a plain page.
      const address = getLinkedInEmbedUrl(link);
      const parsed = httpUrlOrNull(address) ? new URL(address) : null;
      if (!parsed || !isHostOrSubdomain(parsed.hostname, linkHosts.linkedin)) {
        return { kind: ResourceType.WEBPAGE, embedUrl: httpUrlOrNull(link), videoId };
      }
      embedUrl = address;
      break;
    }
    case ResourceType.GITHUB:
      embedUrl = toGithubPdfViewerUrl(link);
      break;
    default:
      embedUrl = link;
  }
  return { kind, embedUrl: embedUrl ? embedUrl : null, videoId };
}

/** The page anchor of a PDF: the page, else the line divided by 50 and rounded up. */
export function pdfPageOf(location: SourceLocation | null | undefined): number | null {
  if (!location) return null;
  if ('page' in location && location.page >= 1) return location.page;
  if ('line' in location && location.line > 0) return Math.max(1, Math.ceil(location.line / 50));
  return null;
}

/** The page anchor of a Google document: only a page names one. */
export function googlePageOf(location: SourceLocation | null | undefined): number | null {
  return location && 'page' in location && location.page >= 1 ? location.page : null;
}

function withPage(address: string, page: number | null): string {
  return page === null ? address : `${address}#page=${page}`;
}

const withPdfSuffix = (link: string) =>
  link.toLowerCase().endsWith('.pdf') ? link : `${link}.pdf`;

/** The frame address of a PDF link, with its page anchor. */
export function pdfFrameAddress(
  link: string,
  pdfViewerFallback: boolean,
  location: SourceLocation | null | undefined,
): string {
  let address: string;
  if (link.includes(linkHosts.github)) address = toGithubPdfViewerUrl(link);
  else if (pdfViewerFallback && isFallbackViewerPdfLink(link))
    address = toDocumentViewerUrl(withPdfSuffix(link));
  else address = withPdfSuffix(link);
  return withPage(address, pdfPageOf(location));
}

/**
 * The address PDF.js reads a PDF link from, or null when the link is shown
 * through the document viewer instead (a GitHub file, a viewer-fallback
 * host after its fallback) or may not leave the page.
 */
export function pdfDocumentAddress(link: string, pdfViewerFallback: boolean): string | null {
  if (link.includes(linkHosts.github)) return null;
  if (pdfViewerFallback && isFallbackViewerPdfLink(link)) return null;
  return frameableUrl(withPdfSuffix(link));
}

/** The frame address of a Google document or Drive file, with its page anchor. */
export function googleFrameAddress(link: string, location: SourceLocation | null | undefined) {
  const address = toGoogleEmbedUrl(link);
  return address ? withPage(address, googlePageOf(location)) : '';
}

export type DirectoryStatus = 'analyzing' | 'done' | 'pending';

export const directoryStatusLabels: Record<DirectoryStatus, string> = {
  analyzing: 'analyzing…',
  done: 'complete',
  pending: 'pending',
};

/** A resource's status in the directory: the workspace's word first, else its highlights. */
export function getDirectoryStatus(
  resource: Resource,
  override?: (resource: Resource) => 'analyzing' | undefined,
): DirectoryStatus {
  const given = override?.(resource);
  if (given) return given;
  const highlights = resource.tagHighlights ?? {};
  return Object.values(highlights).some((tag) => (tag?.count ?? 0) > 0) ? 'done' : 'pending';
}

/** True when a same-origin frame's text tells of a page that refused to be shown. */
export function isRefusedFrameText(text: string): boolean {
  const lower = text.toLowerCase();
  return (
    lower.trim() === '' ||
    lower.includes('refused to connect') ||
    lower.includes("couldn't connect") ||
    lower.includes('connection refused')
  );
}

/** The same for a PDF frame of a viewer-fallback host. */
export function isRefusedPdfText(text: string): boolean {
  return (
    text.trim() === '' ||
    /refused to (connect|display)|couldn't connect|connection refused|can't connect/i.test(text)
  );
}
