import {
  AxiosError,
  AxiosHeaders,
  type AxiosAdapter,
  type AxiosInstance,
  type InternalAxiosRequestConfig,
} from 'axios';
import { beforeEach } from 'vitest';
import { apiClient } from '../data/api/apiClient';

export interface FakeAnswer {
  status: number;
  body?: unknown;
}

export interface RecordedRequest {
  /** In capitals: GET, POST, ... */
  method: string;
  /** The address relative to the API base, with the query that axios adds from `params`. */
  url: string;
  params: Record<string, unknown> | undefined;
  /** The JSON body parsed back, a FormData, or undefined when none was sent. */
  body: unknown;
  headers: AxiosHeaders;
  /** The signal the request was sent with, which aborting the request fires. */
  signal: AbortSignal | undefined;
}

/** Stands for a request that got no answer at all. */
export const networkDown = 'network-down' as const;

/**
 * Answers a request: nothing means 200 with an empty object; a promise lets
 * the test decide when the answer arrives; `networkDown` or a throw stands
 * for a network failure.
 */
export type FakeAnswerer = (
  request: RecordedRequest,
) => FakeAnswer | typeof networkDown | Promise<FakeAnswer> | undefined;

function bodyOf(config: InternalAxiosRequestConfig): unknown {
  const data: unknown = config.data;
  if (typeof data === 'string') {
    try {
      return JSON.parse(data);
    } catch {
      return data;
    }
  }
  return data;
}

function recorded(client: AxiosInstance, config: InternalAxiosRequestConfig): RecordedRequest {
  const query = config.params
    ? client.getUri({ url: '', params: config.params }).replace(/^[^?]*/, '')
    : '';
  return {
    method: (config.method ?? 'get').toUpperCase(),
    url:
      (config.url ?? '') +
      (query ? (config.url?.includes('?') ? query.replace('?', '&') : query) : ''),
    params: config.params as Record<string, unknown> | undefined,
    body: bodyOf(config),
    headers: AxiosHeaders.from(config.headers),
    signal: config.signal as AbortSignal | undefined,
  };
}

/**
 * Puts a fake back end behind `client` (the app's REST client unless another
 * is given) until `restore` is called: every request is recorded in
 * `requests` and answered by `answer`, which the test may replace at any time.
 * Before and after, the client refuses every request (see refusedRequests.ts).
 */
export function fakeApiOn(
  client: AxiosInstance = apiClient,
  answer: FakeAnswerer = () => undefined,
) {
  const original = client.defaults.adapter;
  const fake = {
    requests: [] as RecordedRequest[],
    answer,
    restore: () => {
      client.defaults.adapter = original;
    },
  };
  const adapter: AxiosAdapter = async (config) => {
    const request = recorded(client, config);
    fake.requests.push(request);
    let answer: FakeAnswer | typeof networkDown;
    try {
      answer = (await fake.answer(request)) ?? { status: 200, body: {} };
    } catch {
      answer = networkDown;
    }
    if (answer === networkDown)
      throw new AxiosError('Network Error', AxiosError.ERR_NETWORK, config);
    const response = {
      data: answer.body,
      status: answer.status,
      statusText: '',
      headers: new AxiosHeaders(),
      config,
    };
    if (answer.status >= 200 && answer.status < 300) return response;
    throw new AxiosError(
      `Request failed with status code ${answer.status}`,
      answer.status >= 500 ? AxiosError.ERR_BAD_RESPONSE : AxiosError.ERR_BAD_REQUEST,
      config,
      null,
      response,
    );
  };
  client.defaults.adapter = adapter;
  return fake;
}

/**
 * The fake back end behind the app's REST client for every test of the
 * calling file, emptied and reset to answer 200 `{}` before each test. It
 * stands until the test's clean-up (the unmounting of what it rendered) is
 * done; a request sent later is refused and fails the next test.
 */
export function installFakeApi() {
  const state = {
    requests: [] as RecordedRequest[],
    answer: (() => undefined) as FakeAnswerer,
  };
  beforeEach(() => {
    state.requests = [];
    state.answer = () => undefined;
    const fake = fakeApiOn(apiClient, (request) => state.answer(request));
    fake.requests = state.requests;
    // Runs after every afterEach hook, the shared clean-up included.
    return fake.restore;
  });
  return state;
}
