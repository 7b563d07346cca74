import { pathSegment } from './api/apiClient';

/**
 * Builds a request path from literal parts and values: every value is
 * percent-encoded as exactly one path segment.
 *   path`/spaces/${spaceId}/playlists/${playlistId}`
 */
export function path(parts: TemplateStringsArray, ...values: (string | number)[]): string {
  return parts.reduce(
    (out, part, i) => out + part + (i < values.length ? pathSegment(values[i]!) : ''),
    '',
  );
}

/** Appends "?token=" and the share token, percent-encoded as a query value. */
export function withShareToken(address: string, token: string): string {
  return `${address}?token=${encodeURIComponent(token)}`;
}
