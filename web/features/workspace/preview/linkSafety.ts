/**
 * Which addresses the workspace may put into a frame, an `href` or a new
 * window. Saved links and analysis texts are outside input: only absolute
 * http(s) addresses leave the page, and nothing on the app's own origin is
 * ever framed (a frame of our origin with scripts allowed would be the app
 * itself, free of any sandbox).
 */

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

function isLoopbackName(hostname: string): boolean {
  const name = hostname.toLowerCase().replace(/\.$/, '');
  return (
    name === 'localhost' ||
    name.endsWith('.localhost') ||
    /^127(?:\.\d{1,3}){3}$/.test(name) ||
    name === '0.0.0.0' ||
    name === '[::1]' ||
    name === '[::]'
  );
}

/** True for an address on the page's own origin or the app's loopback port. */
export function isAppOriginUrl(url: string): boolean {
  const parsed = parseUrl(url, pageOrigin() ?? undefined);
  if (!parsed) return false;
  if (parsed.origin === pageOrigin()) return true;
  return isLoopbackName(parsed.hostname) && parsed.port === appPort;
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
export const frameSandbox = 'allow-same-origin allow-scripts allow-popups allow-forms';
export const frameReferrerPolicy = 'no-referrer' as const;
