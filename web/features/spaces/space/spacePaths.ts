/**
 * The addresses the space page builds inside one space, and how it keeps the
 * share token of its public link.
 */

/** "/public/spaces/{id}" on the public route, else "/open-space/{id}"; with the token when one is held. */
export function spacePath(spaceId: string, isPublic: boolean, accessToken?: string): string {
  const base = `${isPublic ? '/public/spaces' : '/open-space'}/${encodeURIComponent(spaceId)}`;
  return withToken(base, accessToken);
}

/** The space path, "/" and the resource id; with the token when one is held. */
export function resourcePath(
  spaceId: string,
  resourceId: string,
  isPublic: boolean,
  accessToken?: string,
): string {
  const base = `${spacePath(spaceId, isPublic)}/${encodeURIComponent(resourceId)}`;
  return withToken(base, accessToken);
}

function withToken(address: string, accessToken?: string): string {
  return accessToken ? `${address}?token=${encodeURIComponent(accessToken)}` : address;
}

/** The non-empty "token" value of a query string, else undefined. */
export function queryToken(search: string): string | undefined {
  const token = new URLSearchParams(search).get('token');
  return token ? token : undefined;
}

/** The share token the page holds, and the space it was seen on. */
export interface HeldToken {
  spaceId: string | undefined;
  token: string | undefined;
}

/**
 * The token after the route changed: a token in the query is taken; a query
 * without one keeps the token while the space stays the same, and drops it
 * when another space is shown, so one space's link never reaches another's.
 */
export function nextHeldToken(
  held: HeldToken,
  spaceId: string | undefined,
  search: string,
): HeldToken {
  const token = queryToken(search);
  if (token) return token === held.token && spaceId === held.spaceId ? held : { spaceId, token };
  if (spaceId === held.spaceId) return held;
  return { spaceId, token: undefined };
}
