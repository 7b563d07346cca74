/**
 * Which addresses the workspace may put into a frame, an `href` or a new
 * window. Saved links and analysis texts are outside input: only absolute
 * http(s) addresses leave the page, and nothing on the app's own origin is
 * ever framed (a frame of our origin with scripts allowed would be the app
 * itself, free of any sandbox).
 */

import { outsideFrameSandbox } from '../../../shared/components/OutsideFrames';
import { httpUrlOrNull } from '../../../data/links/linkKinds';

/** The port the desktop host serves the app on. */
const appPort = '9527';

function parseUrl(url: string, base?: string): URL | null {
  try {
    return new URL(url, base);
  } catch {
    return null;
  }
}

export { httpUrlOrNull };

export function isHttpUrl(url: string | null | undefined): boolean {
  return httpUrlOrNull(url) !== null;
}

/** True when the text starts with a scheme ("javascript:", "data:", "https:" ...). */
export function hasScheme(url: string): boolean {
  return /^[a-z][a-z\d+.-]*:/i.test(url.trim());
}

function pageOrigin(): string | null {
  return typeof window !== 'undefined' ? window.location.origin : null;
}

/** The eight 16-bit words of an IPv6 host name as the URL parser writes it ("[::1]"), or null. */
function ipv6Words(hostname: string): number[] | null {
  const inner = /^\[([0-9a-f:]+)\]$/i.exec(hostname)?.[1];
  if (!inner) return null;
  const halves = inner.split('::');
  if (halves.length > 2) return null;
  const words = (part: string) => (part === '' ? [] : part.split(':').map((w) => parseInt(w, 16)));
  const head = words(halves[0]!);
  const tail = halves.length === 2 ? words(halves[1]!) : [];
  const fill = 8 - head.length - tail.length;
  if (fill < 0 || (halves.length === 1 && fill !== 0)) return null;
  const all = [...head, ...Array<number>(fill).fill(0), ...tail];
  return all.every((w) => Number.isInteger(w) && w >= 0 && w <= 0xffff) ? all : null;
}

/** 127.0.0.0/8 or 0.0.0.0, given as the two low words of an IPv6 address. */
const isLoopbackV4Words = (high: number, low: number) =>
  high >> 8 === 127 || (high === 0 && low === 0);

/**
 * Every spelling of this machine: "localhost" and its subdomains, 127.0.0.0/8
 * and 0.0.0.0 (the URL parser has already turned "127.1", "2130706433" and
 * "0x7f.1" into dotted form), "::1", "::" and the IPv4-mapped and
 * IPv4-compatible forms of the IPv4 ones ("::ffff:127.0.0.1", "::127.0.0.1").
 */
export function isLoopbackName(hostname: string): boolean {
  const name = hostname.toLowerCase().replace(/\.$/, '');
  if (name === 'localhost' || name.endsWith('.localhost')) return true;
  if (/^127(?:\.\d{1,3}){3}$/.test(name) || name === '0.0.0.0') return true;
  const words = ipv6Words(name);
  if (!words) return false;
  const [a, b, c, d, e, f, g, h] = words as [
    number,
    number,
    number,
    number,
    number,
    number,
    number,
    number,
  ];
  if (a || b || c || d || e) return false;
  if (f === 0xffff) return isLoopbackV4Words(g, h);
  if (f !== 0) return false;
  return isLoopbackV4Words(g, h) || (g === 0 && h <= 1);
}

function pagePort(): string | null {
  if (typeof window === 'undefined') return null;
  const { port, protocol } = window.location;
  return port || (protocol === 'https:' ? '443' : protocol === 'http:' ? '80' : null);
}

/** True for an address on the page's own origin, or on this machine at the app's or the page's port. */
export function isAppOriginUrl(url: string): boolean {
  const parsed = parseUrl(url, pageOrigin() ?? undefined);
  if (!parsed) return false;
  if (parsed.origin === pageOrigin()) return true;
  const port = parsed.port || (parsed.protocol === 'https:' ? '443' : '80');
  return isLoopbackName(parsed.hostname) && (port === appPort || port === pagePort());
}

/** An address a frame may show: absolute http(s), on another origin than the app's. */
export function frameableUrl(url: string | null | undefined): string | null {
  const address = httpUrlOrNull(url);
  return address && !isAppOriginUrl(address) ? address : null;
}

/**
 * `isSameOriginUrl`: the address, resolved against the page's address, has
 * the page's origin. Only such a frame's text may be read.
 */
export function isSameOriginUrl(url: string | null | undefined): boolean {
  if (typeof url !== 'string' || url === '') return false;
  const origin = pageOrigin();
  if (!origin) return false;
  const parsed = parseUrl(url, window.location.href);
  return parsed !== null && parsed.origin === origin;
}

/** What every frame of the preview that shows an outside page carries. */
export const frameSandbox = outsideFrameSandbox;
export const frameReferrerPolicy = 'no-referrer' as const;
