// Whether a pasted link answers. Only http(s) addresses are probed, never
// an address on this machine, on a private network, or one that reaches a
// group of machines (multicast, broadcast, reserved): the probe runs from the
// user's page and must not reach into the local network on a link's say.

/** Services whose links count as reachable without a request (the host itself or a subdomain). */
export const trustedLinkDomains: readonly string[] = [
  'google.com',
  'youtube.com',
  'facebook.com',
  'twitter.com',
  'linkedin.com',
  'github.com',
  'medium.com',
  'dev.to',
  'reddit.com',
];

/** How long a probe may take before the link counts as not reachable. */
export const reachabilityTimeoutMs = 8000;

function isOnDomain(host: string, domain: string): boolean {
  return host === domain || host.endsWith(`.${domain}`);
}

function isNonPublicIPv4(host: string): boolean {
  const parts = /^(\d+)\.(\d+)\.(\d+)\.(\d+)$/.exec(host)?.slice(1).map(Number);
  if (!parts) return false;
  const [a, b] = parts as [number, number];
  return (
    a === 0 ||
    a === 127 ||
    a === 10 ||
    (a === 100 && b >= 64 && b <= 127) ||
    (a === 172 && b >= 16 && b <= 31) ||
    (a === 192 && b === 168) ||
    (a === 169 && b === 254) ||
    // Multicast (224/4), reserved (240/4) and the broadcast address 255.255.255.255.
    a >= 224
  );
}

/** An IPv6 address (as the URL parser writes it, without brackets) on this machine, a private network or multicast. */
function isNonPublicIPv6(address: string): boolean {
  if (address === '::1' || address === '::') return true;
  // An IPv4 address inside IPv6: mapped (::ffff:a.b.c.d) or the old compatible form (::a.b.c.d).
  const mapped = /^::(?:ffff:)?([0-9a-f]{1,4}):([0-9a-f]{1,4})$/.exec(address);
  if (mapped) {
    const high = parseInt(mapped[1]!, 16);
    const low = parseInt(mapped[2]!, 16);
    return isNonPublicIPv4(`${high >> 8}.${high & 255}.${low >> 8}.${low & 255}`);
  }
  const first = parseInt(address.split(':')[0] || '0', 16);
  return (first & 0xfe00) === 0xfc00 || (first & 0xffc0) === 0xfe80 || (first & 0xff00) === 0xff00;
}

/**
 * True for a host on this machine, on a private or link-local network, for a
 * multicast, broadcast or reserved address, or for a host without a dot.
 */
export function isLocalHost(hostname: string): boolean {
  const host = hostname.toLowerCase().replace(/\.$/, '');
  if (host.startsWith('[')) return isNonPublicIPv6(host.slice(1, -1));
  if (!host.includes('.')) return true;
  if (host.endsWith('.local') || host.endsWith('.localhost')) return true;
  return isNonPublicIPv4(host);
}

function parsedHttpUrl(url: string): URL | null {
  try {
    const parsed = new URL(url);
    return parsed.protocol === 'http:' || parsed.protocol === 'https:' ? parsed : null;
  } catch {
    return null;
  }
}

/**
 * Whether a link answers: a link of a trusted service without a request;
 * another public http(s) address by an opaque GET that settles within
 * `reachabilityTimeoutMs`. Everything else counts as not reachable.
 */
export async function checkLinkReachable(url: string): Promise<boolean> {
  const parsed = parsedHttpUrl(url);
  if (!parsed) return false;
  const host = parsed.hostname.toLowerCase().replace(/\.$/, '');
  if (trustedLinkDomains.some((domain) => isOnDomain(host, domain))) return true;
  if (isLocalHost(host)) return false;

  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), reachabilityTimeoutMs);
  try {
    await fetch(parsed.href, {
      method: 'GET',
      mode: 'no-cors',
      headers: { Accept: '*/*' },
      signal: controller.signal,
    });
    return true;
  } catch {
    return false;
  } finally {
    clearTimeout(timer);
  }
}
