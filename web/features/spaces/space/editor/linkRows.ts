import {
  getLinkedInPostId,
  getResourceTypeFromUrl,
  getTweetId,
  parseYouTubeUrl,
} from '../../../../data/links/linkKinds';
import type { ResourceType } from '../../../../data/records';

export interface LinkStatus {
  /** Passed the format and duplicate tests. */
  isValid: boolean;
  /** A reachability probe for this row is pending. */
  isChecking: boolean;
  /** The probe's answer; absent until one finished, and for links that are never probed. */
  isAccessible?: boolean;
}

/** One row of the editor's link form. */
export interface LinkRow {
  /** Stable across edits and moves, so that a probe's answer finds its row. */
  id: string;
  /** As typed: not trimmed, no scheme added. */
  url: string;
  title: string;
  status: LinkStatus;
}

export interface DuplicateMarker {
  index: number;
  url: string;
}

export const unchecked: LinkStatus = { isValid: false, isChecking: false };

let nextRowId = 0;
export function newRowId(): string {
  nextRowId += 1;
  return `row-${nextRowId}`;
}

export function newRow(url = '', title = ''): LinkRow {
  return { id: newRowId(), url, title, status: unchecked };
}

/** The text with "https://" put in front unless it begins with "http://" or "https://". */
function withScheme(text: string): string {
  return text.startsWith('http://') || text.startsWith('https://') ? text : `https://${text}`;
}

/** A row's URL as it is saved: trimmed, with "https://" in front unless it has an http(s) scheme. */
export function savedLink(text: string): string {
  return withScheme(text.trim());
}

/** Parses as an absolute address once a missing scheme is supplied; leading blanks fail. */
export function isValidLinkFormat(text: string): boolean {
  try {
    new URL(withScheme(text));
    return true;
  } catch {
    return false;
  }
}

/** Whether two row texts (trimmed) name the same resource. */
export function sameResource(a: string, b: string): boolean {
  const kind = getResourceTypeFromUrl(a);
  if (kind === 'youtube') {
    const id = parseYouTubeUrl(a).videoId;
    return !!id && parseYouTubeUrl(b).videoId === id;
  }
  if (kind === 'twitter') {
    const id = getTweetId(a);
    return !!id && getTweetId(b) === id;
  }
  if (kind === 'linkedin') {
    const id = getLinkedInPostId(a);
    return !!id && getLinkedInPostId(b) === id;
  }
  return a.toLowerCase() === b.toLowerCase();
}

/** The outcome of the format and duplicate tests for the row at `index`. */
export type RowVerdict = 'blank' | 'bad-format' | 'duplicate' | 'valid';

export function rowVerdict(urls: readonly string[], index: number): RowVerdict {
  const text = urls[index] ?? '';
  const trimmed = text.trim();
  if (trimmed === '') return 'blank';
  if (!isValidLinkFormat(text)) return 'bad-format';
  const duplicate = urls.some(
    (other, at) => at !== index && other.trim() !== '' && sameResource(trimmed, other.trim()),
  );
  return duplicate ? 'duplicate' : 'valid';
}

/**
 * The address a probe may request: the trimmed text with "https://" when it
 * has no scheme, as a normalised http(s) address; none for anything else.
 */
export function probeAddress(text: string): string | null {
  const trimmed = text.trim();
  if (!trimmed) return null;
  const candidate = /^[a-z][a-z0-9+.-]*:/i.test(trimmed) ? trimmed : `https://${trimmed}`;
  let url: URL;
  try {
    url = new URL(candidate);
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  if (url.username || url.password) return null;
  if (isLocalHost(url.hostname)) return null;
  return url.href;
}

function ipv4Parts(host: string): number[] | null {
  const parts = host.split('.');
  if (parts.length !== 4 || parts.some((part) => !/^\d{1,3}$/.test(part))) return null;
  const numbers = parts.map(Number);
  return numbers.every((n) => n <= 255) ? numbers : null;
}

function isPrivateIpv4([a, b]: number[]): boolean {
  return (
    a === 0 ||
    a === 10 ||
    a === 127 ||
    (a === 100 && b! >= 64 && b! <= 127) ||
    (a === 169 && b === 254) ||
    (a === 172 && b! >= 16 && b! <= 31) ||
    (a === 192 && b === 168) ||
    a! >= 224
  );
}

/**
 * Loopback, private, link-local and other non-public hosts, which a page of
 * this app must never be made to reach: names without a dot (resolved on the
 * local network), "localhost" and ".local"/".internal" names, and the
 * private address ranges of IPv4 and IPv6 (IPv4-mapped ones included). The
 * URL parser has already turned numeric forms such as "2130706433" into
 * dotted quads.
 */
export function isLocalHost(hostname: string): boolean {
  const host = hostname.toLowerCase().replace(/\.$/, '');
  if (host.startsWith('[')) {
    const ip = host.slice(1, -1);
    if (ip === '::' || ip === '::1') return true;
    const mapped = /^::ffff:(.+)$/.exec(ip);
    if (mapped) {
      const dotted = ipv4Parts(mapped[1]!);
      if (dotted) return isPrivateIpv4(dotted);
      const hex = /^([0-9a-f]{1,4}):([0-9a-f]{1,4})$/.exec(mapped[1]!);
      if (hex) {
        const high = parseInt(hex[1]!, 16);
        return isPrivateIpv4([high >> 8, high & 255]);
      }
      return true;
    }
    return /^(f[c-d]|fe[89ab])/.test(ip);
  }
  const v4 = ipv4Parts(host);
  if (v4) return isPrivateIpv4(v4);
  if (!host.includes('.')) return true;
  return /(^|\.)(localhost|local|internal|lan|home\.arpa)$/.test(host);
}

/** Hosts taken as reachable without a request. */
const knownReachable = ['google.com', 'youtube.com', 'facebook.com', 'twitter.com'];

/** Longest a probe may take before it counts as unanswered. */
export const probeTimeoutMs = 8000;

/**
 * Whether a link answers: a GET in "no-cors" mode whose answer is never read.
 * Advisory only: the answer colours the row; it never decides what is saved.
 * Resolves false when the request fails, is aborted or takes too long.
 */
export async function probeLinkReachable(
  address: string,
  signal: AbortSignal,
  fetcher: typeof fetch = fetch,
): Promise<boolean> {
  if (knownReachable.some((domain) => address.includes(domain))) return true;
  const timeout = AbortSignal.timeout(probeTimeoutMs);
  const both = AbortSignal.any ? AbortSignal.any([signal, timeout]) : signal;
  try {
    await fetcher(address, {
      method: 'GET',
      mode: 'no-cors',
      headers: { Accept: '*/*' },
      signal: both,
      credentials: 'omit',
      referrerPolicy: 'no-referrer',
    });
    return true;
  } catch {
    return false;
  }
}

/** What the status of a row becomes once validated, and whether a probe is to run for it. */
export function validatedStatus(
  verdict: RowVerdict,
  url: string,
  answered: { address: string; reachable: boolean } | undefined,
): LinkStatus {
  if (verdict !== 'valid') return unchecked;
  const address = probeAddress(url);
  if (!address) return { isValid: true, isChecking: false };
  if (answered?.address === address)
    return { isValid: true, isChecking: false, isAccessible: answered.reachable };
  return { isValid: true, isChecking: true };
}

/**
 * Validates the rows in order (all of them, or only those not valid yet)
 * and moves the duplicate marker as each validation says: set on a
 * duplicate, cleared when the row it names is found valid.
 */
export function validateRows(
  rows: readonly LinkRow[],
  marker: DuplicateMarker | null,
  which: 'all' | 'invalid',
  answers: ReadonlyMap<string, { address: string; reachable: boolean }>,
): { rows: LinkRow[]; marker: DuplicateMarker | null } {
  const urls = rows.map((row) => row.url);
  let nextMarker = marker;
  const next = rows.map((row, index) => {
    if (which === 'invalid' && row.status.isValid) return row;
    const verdict = rowVerdict(urls, index);
    const trimmed = row.url.trim();
    if (verdict === 'duplicate') nextMarker = { index, url: trimmed };
    else if (verdict === 'valid' && nextMarker?.url === trimmed) nextMarker = null;
    const status = validatedStatus(verdict, row.url, answers.get(row.id));
    return sameStatus(status, row.status) ? row : { ...row, status };
  });
  return { rows: next, marker: nextMarker };
}

function sameStatus(a: LinkStatus, b: LinkStatus): boolean {
  return (
    a.isValid === b.isValid && a.isChecking === b.isChecking && a.isAccessible === b.isAccessible
  );
}

const kindLabels: Readonly<Record<ResourceType, string>> = {
  youtube: 'YouTube',
  pdf: 'PDF',
  twitter: 'Twitter',
  linkedin: 'LinkedIn',
  webpage: 'Webpage',
  google_doc: 'Google Doc',
  google_drive: 'Google Drive',
  notion: 'Notion',
  fenn_wick: 'Fennwick',
  chatgpt: 'ChatGPT',
  github: 'GitHub',
};

/** The kind badge of a row's URL: its label and its modifier class. */
export function kindBadge(url: string): { label: string; modifier: string } {
  const label = kindLabels[getResourceTypeFromUrl(url.trim()) as ResourceType] ?? 'Unknown';
  return { label, modifier: label.toLowerCase().replace(/\s+/g, '-') };
}

/** The stored resources as rows: link and title, not validated yet. */
export function rowsOfSpace(
  resources: readonly { link: string; title?: string | null }[],
): LinkRow[] {
  return resources.map((resource) => newRow(resource.link ?? '', resource.title ?? ''));
}

/** Whether the rows list other links or titles than the resources (a row's URL standing for an empty title). */
export function rowsDiffer(
  rows: readonly Pick<LinkRow, 'url' | 'title'>[],
  resources: readonly { link: string; title?: string | null }[],
): boolean {
  if (rows.length !== resources.length) return true;
  return rows.some((row, i) => {
    const resource = resources[i]!;
    return resource.link !== row.url || (resource.title ?? '') !== (row.title || row.url);
  });
}
