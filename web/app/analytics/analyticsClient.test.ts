import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AnalyticsClient } from './analyticsClient';

let sent: { url: string; body: { batch: Record<string, unknown>[] } }[];
let stop: () => void = () => undefined;

function startClient(options: Partial<ConstructorParameters<typeof AnalyticsClient>[1]> = {}) {
  const client = new AnalyticsClient(
    'phc_key',
    {
      api_host: 'http://ingest.test',
      defaults: '2025-05-24',
      capture_exceptions: true,
      ...options,
    },
    (url, body) => sent.push({ url, body: JSON.parse(body) }),
  );
  stop = client.start();
  return client;
}

const events = () => sent.flatMap(({ body }) => body.batch);

beforeEach(() => {
  sent = [];
  window.history.replaceState(null, '', '/');
});

afterEach(() => stop());

describe('AnalyticsClient', () => {
  it('captures a page view on start and on every change of address, once per address', () => {
    const client = startClient();
    window.history.replaceState({ idx: 0 }, '', '/');
    window.history.pushState(null, '', '/spaces');
    window.history.replaceState(null, '', '/settings/general');
    client.flush();

    expect(
      events().map((event) => [
        event.event,
        (event.properties as { $current_url: string }).$current_url,
      ]),
    ).toEqual([
      ['$pageview', 'http://localhost:3000/'],
      ['$pageview', 'http://localhost:3000/spaces'],
      ['$pageview', 'http://localhost:3000/settings/general'],
    ]);
    expect(sent[0]?.url).toBe('http://ingest.test/analytics/capture');
    expect(events()[0]).toMatchObject({ apiKey: 'phc_key', distinctId: client.distinctId });
  });

  it('leaves the share token out of the captured address', () => {
    window.history.replaceState(null, '', '/public/spaces/s1?token=secret&focus=r2');
    const client = startClient();
    window.history.pushState(null, '', '/public/spaces/s1/r3?token=other');
    client.flush();
    expect(
      events().map((event) => (event.properties as { $current_url: string }).$current_url),
    ).toEqual([
      'http://localhost:3000/public/spaces/s1?focus=r2',
      'http://localhost:3000/public/spaces/s1/r3',
    ]);
    expect(JSON.stringify(sent)).not.toContain('secret');
  });

  it('captures page views only under the defaults that ask for them', () => {
    const client = startClient({ defaults: undefined });
    window.history.pushState(null, '', '/focus');
    client.flush();
    expect(events()).toEqual([]);
  });

  it('reports uncaught errors and unhandled rejections as exceptions', () => {
    const client = startClient({ defaults: undefined });
    window.dispatchEvent(
      new ErrorEvent('error', { error: new TypeError('x is undefined'), message: 'x' }),
    );
    const rejection = new Event('unhandledrejection') as PromiseRejectionEvent;
    Object.assign(rejection, { reason: { name: 'AxiosError', message: 'Network Error' } });
    window.dispatchEvent(rejection);
    client.flush();
    expect(
      events().map((event) => [
        event.event,
        (event.properties as { $exception_message: string }).$exception_message,
      ]),
    ).toEqual([
      ['$exception', 'x is undefined'],
      ['$exception', 'Network Error'],
    ]);
  });

  it('stops listening and restores the history functions when stopped', () => {
    const { pushState } = window.history;
    const client = startClient();
    stop();
    expect(window.history.pushState).toBe(pushState);
    window.history.pushState(null, '', '/after');
    client.flush();
    expect(
      events().map((event) => (event.properties as { $current_url: string }).$current_url),
    ).toEqual(['http://localhost:3000/']);
  });

  it('batches events and never throws when sending fails', () => {
    vi.useFakeTimers();
    const client = new AnalyticsClient('k', { api_host: 'http://ingest.test' }, () => {
      throw new Error('offline');
    });
    client.capture('a');
    client.capture('b');
    expect(() => vi.advanceTimersByTime(1000)).not.toThrow();
    vi.useRealTimers();
  });
});
