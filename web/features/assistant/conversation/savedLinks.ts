import { getResourceTypeFromUrl } from '../../../data/links/linkKinds';
import type { Space } from '../../../data/records';
import type { ValidatedLink } from './conversationTypes';

/** The host name of a link without its first "www.", or "unknown" when the link does not parse. */
export function linkDomain(url: string): string {
  try {
    return new URL(url).hostname.replace('www.', '');
  } catch {
    return 'unknown';
  }
}

/** The links a space already holds, as checked links in the space's order. */
export function toValidatedLinks(space: Space): ValidatedLink[] {
  return (space.resources ?? [])
    .filter((resource) => Boolean(resource.link))
    .map((resource) => ({
      url: resource.link,
      title: resource.title || resource.link,
      contentType: getResourceTypeFromUrl(resource.link),
      domain: linkDomain(resource.link),
      status: { isValid: true, isChecking: false, isAccessible: true },
    }));
}
