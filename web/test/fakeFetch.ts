import type { FakeAnswer } from './fakeApi';

export interface FetchCall {
  method: string;
  path: string;
  body: unknown;
  headers: Record<string, string>;
}

/**
 * A `fetch` that answers from `handler` by method and path, recording each
 * call. The answer may be a promise; a handler that throws stands for a
 * network failure (the promise rejects as the browser's does).
 */
export function fakeFetch(
  handler: (method: string, path: string, body: unknown) => FakeAnswer | Promise<FakeAnswer>,
) {
  const calls: FetchCall[] = [];
  const impl = async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = new URL(String(input));
    const method = init?.method ?? 'GET';
    const body = typeof init?.body === 'string' ? JSON.parse(init.body) : undefined;
    calls.push({
      method,
      path: url.pathname,
      body,
      headers: (init?.headers ?? {}) as Record<string, string>,
    });
    let answer: FakeAnswer;
    try {
      answer = await handler(method, url.pathname, body);
    } catch {
      throw new TypeError('Failed to fetch');
    }
    return new Response(answer.body === undefined ? '' : JSON.stringify(answer.body), {
      status: answer.status,
      headers: { 'Content-Type': 'application/json' },
    });
  };
  return { fetch: impl as typeof fetch, calls };
}
