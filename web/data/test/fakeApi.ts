import {
  AxiosError,
  AxiosHeaders,
  type AxiosAdapter,
  type InternalAxiosRequestConfig,
} from 'axios';
import { afterEach, beforeEach } from 'vitest';
import { apiClient } from '../../app/api/apiClient';

export interface FakeAnswer {
  status: number;
  body?: unknown;
}

export interface RecordedRequest {
  method: string;
  /** The address relative to the API base, with the query that axios adds from `params`. */
  url: string;
  params: Record<string, unknown> | undefined;
  /** The JSON body parsed back, a FormData, or undefined when none was sent. */
  body: unknown;
  headers: AxiosHeaders;
}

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

/**
 * Replaces the REST client's adapter for every test of the calling file.
 * Answers come from `answer` (200 with an empty object when it gives none);
 * an answer may be a promise; a thrown error stands for a network failure.
 */
export function installFakeApi() {
  const state = {
    requests: [] as RecordedRequest[],
    answer: (_request: RecordedRequest): FakeAnswer | Promise<FakeAnswer> | undefined => undefined,
  };
  const original = apiClient.defaults.adapter;

  const adapter: AxiosAdapter = async (config) => {
    const query = config.params
      ? apiClient.getUri({ url: '', params: config.params }).replace(/^[^?]*/, '')
      : '';
    const request: RecordedRequest = {
      method: (config.method ?? 'get').toUpperCase(),
      url:
        (config.url ?? '') +
        (query ? (config.url?.includes('?') ? query.replace('?', '&') : query) : ''),
      params: config.params as Record<string, unknown> | undefined,
      body: bodyOf(config),
      headers: AxiosHeaders.from(config.headers),
    };
    state.requests.push(request);
    let answer: FakeAnswer;
    try {
      answer = (await state.answer(request)) ?? { status: 200, body: {} };
    } catch {
      throw new AxiosError('Network Error', AxiosError.ERR_NETWORK, config);
    }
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
      AxiosError.ERR_BAD_REQUEST,
      config,
      null,
      response,
    );
  };

  beforeEach(() => {
    state.requests = [];
    state.answer = () => undefined;
    apiClient.defaults.adapter = adapter;
  });
  afterEach(() => {
    apiClient.defaults.adapter = original;
  });

  return state;
}
