import axios, { type AxiosInstance, type InternalAxiosRequestConfig } from 'axios';
import { apiBaseUrl } from '../settings';
import { getSessionToken } from '../signIn/signInSession';

type TokenGetter = () => string | null | undefined | Promise<string | null | undefined>;

/**
 * True for a request address that leaves the API base: one with a scheme
 * ("https://elsewhere", "mailto:") or a protocol-relative one ("//elsewhere").
 */
export function leavesApiBase(url: string | undefined): boolean {
  if (!url) return false;
  return /^[a-z][a-z\d+.-]*:/i.test(url) || url.startsWith('//');
}

/**
 * Adds the session token as a bearer token to a request for the API. A
 * request to any other address is sent without it. A throwing getter fails
 * the request before it is sent.
 */
export async function attachSessionToken(
  config: InternalAxiosRequestConfig,
  getToken: TokenGetter,
): Promise<InternalAxiosRequestConfig> {
  if (leavesApiBase(config.url)) return config;
  const token = await getToken();
  if (token) config.headers.set('Authorization', `Bearer ${token}`);
  return config;
}

export function createApiClient(baseURL: string, getToken: TokenGetter): AxiosInstance {
  const client = axios.create({ baseURL });
  client.interceptors.request.use((config) => attachSessionToken(config, getToken));
  return client;
}

/** The one REST client of the back end's API. */
export const apiClient = createApiClient(apiBaseUrl, getSessionToken);

/**
 * Percent-encodes a value as exactly one path segment. The dot segments "."
 * and ".." are refused: the address would climb to another path even when encoded.
 */
export function pathSegment(value: string | number): string {
  const text = String(value);
  if (text === '.' || text === '..') throw new TypeError(`Not a path segment: "${text}"`);
  return encodeURIComponent(text);
}
