import axios, { type AxiosInstance, type InternalAxiosRequestConfig } from 'axios';
import { apiBaseUrl } from '../settings';
import { getSessionToken } from '../signIn/signInSession';
import { apiReads as sharedReads, readKey } from './sharedReads';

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

const isRead = (method: string | undefined) => !method || /^(get|head|options)$/i.test(method);

// A write sent through the client, and again its end, stops the reads
// begun before it from being shared with later callers.
apiClient.interceptors.request.use((config) => {
  if (!isRead(config.method)) sharedReads.forget();
  return config;
});
apiClient.interceptors.response.use(
  (response) => {
    if (!isRead(response.config.method)) sharedReads.forget();
    return response;
  },
  (error: unknown) => {
    if (!isRead((error as { config?: { method?: string } } | null)?.config?.method))
      sharedReads.forget();
    return Promise.reject(error);
  },
);

/**
 * A GET of the API whose answer body every caller asking for the same
 * address and query while it is under way, or just after, shares: one
 * request, not one a caller.
 */
export async function getShared<T>(
  address: string,
  params?: Record<string, string | number>,
): Promise<T> {
  return sharedReads.read(
    readKey(address, params),
    async () => (await apiClient.get<T>(address, params ? { params } : undefined)).data,
  );
}

/**
 * Percent-encodes a value as exactly one path segment. The dot segments "."
 * and ".." are refused: the address would climb to another path even when encoded.
 */
export function pathSegment(value: string | number): string {
  const text = String(value);
  if (text === '.' || text === '..') throw new TypeError(`Not a path segment: "${text}"`);
  return encodeURIComponent(text);
}
