import { apiHost, billingPortalHosts, checkoutHosts } from '../../data/settings';

/** The stand-in's own checkout page, on the API host. */
const standInCheckoutPath = '/fake-checkout';
/** The stand-in's own billing-portal page, on the API host. */
const standInPortalPath = '/fake-portal';

/**
 * Whether a checkout session's address is one the window may be sent to: an
 * https page of the configured payment provider, or the stand-in's checkout
 * page on the API host. Anything else (another host, another scheme, user
 * name or password in the address, an unreadable address) is refused.
 */
export function isAcceptedCheckoutUrl(
  url: unknown,
  hosts: readonly string[] = checkoutHosts,
  standInHost: string = apiHost,
): url is string {
  return isAcceptedPage(url, hosts, standInHost, standInCheckoutPath);
}

/** The same rule for the billing portal's address, with the portal's hosts and page. */
export function isAcceptedPortalUrl(
  url: unknown,
  hosts: readonly string[] = billingPortalHosts,
  standInHost: string = apiHost,
): url is string {
  return isAcceptedPage(url, hosts, standInHost, standInPortalPath);
}

function isAcceptedPage(
  url: unknown,
  hosts: readonly string[],
  standInHost: string,
  standInPath: string,
): url is string {
  if (typeof url !== 'string' || url === '') return false;
  let address: URL;
  try {
    address = new URL(url);
  } catch {
    return false;
  }
  if (address.username !== '' || address.password !== '') return false;
  if (address.protocol === 'https:' && address.port === '' && hosts.includes(address.hostname))
    return true;
  let standIn: URL;
  try {
    standIn = new URL(standInHost);
  } catch {
    return false;
  }
  return address.origin === standIn.origin && address.pathname === standInPath;
}
