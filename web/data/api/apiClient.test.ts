import { describe, expect, it, vi } from 'vitest';
import { fakeApiOn } from '../../test/fakeApi';
import { createApiClient, pathSegment } from './apiClient';

const base = 'https://api.example.test/api/v1';

function clientWith(getToken: () => string | null | Promise<string | null>) {
  const client = createApiClient(base, getToken);
  const fake = fakeApiOn(client, () => ({ status: 200, body: { ok: true } }));
  return { client, requests: fake.requests };
}

describe('apiClient', () => {
  it.each([
    ['a synchronous getter', () => 'session-1'],
    ['an asynchronous getter', () => Promise.resolve('session-1')],
  ])('sends the session token as a bearer token, read through %s', async (_, getToken) => {
    const { client, requests } = clientWith(getToken);
    await client.get('/users/email/a');
    expect(requests[0]?.headers.get('Authorization')).toBe('Bearer session-1');
  });

  it.each([[''], [null]])(
    'sends a request without Authorization when the token is %j',
    async (token) => {
      const { client, requests } = clientWith(() => token);
      await client.post('/users', { email: 'a@b.c' });
      expect(requests[0]?.headers.has('Authorization')).toBe(false);
    },
  );

  it('reads the token afresh for every request', async () => {
    let token = 'first';
    const { client, requests } = clientWith(() => token);
    await client.get('/a');
    token = 'second';
    await client.get('/b');
    expect(requests.map((request) => request.headers.get('Authorization'))).toEqual([
      'Bearer first',
      'Bearer second',
    ]);
  });

  it('does not send the request when reading the token throws, and fails with that error', async () => {
    const failure = new Error('session storage unavailable');
    const { client, requests } = clientWith(() => {
      throw failure;
    });
    await expect(client.get('/spaces')).rejects.toBe(failure);
    expect(requests).toHaveLength(0);
  });

  it.each([
    ['an absolute address', 'https://elsewhere.example/collect'],
    ['a protocol-relative address', '//elsewhere.example/collect'],
    ['another scheme', 'http://127.0.0.1:9999/x'],
  ])('never gives the token to %s', async (_, url) => {
    const getToken = vi.fn(() => 'secret');
    const { client, requests } = clientWith(getToken);
    await client.get(url);
    expect(requests[0]?.headers.has('Authorization')).toBe(false);
    expect(getToken).not.toHaveBeenCalled();
  });

  it('rejects a non-2xx answer with the status in the message and the body in the response', async () => {
    const client = createApiClient(base, () => 'token');
    fakeApiOn(client, () => ({ status: 401, body: { success: false, error: 'Unauthorized' } }));
    await expect(client.get('/spaces')).rejects.toMatchObject({
      message: 'Request failed with status code 401',
      response: { status: 401, data: { error: 'Unauthorized' } },
    });
  });
});

describe('pathSegment', () => {
  it.each([
    ['plain@example.com', 'plain%40example.com'],
    ['a+tag@example.com', 'a%2Btag%40example.com'],
    ['slash/and?query#hash', 'slash%2Fand%3Fquery%23hash'],
    ['with space', 'with%20space'],
    [42, '42'],
  ])('encodes %j as one segment', (value, encoded) => {
    expect(pathSegment(value)).toBe(encoded);
  });

  it.each(['.', '..'])('refuses the dot segment %j, which would change the path', (value) => {
    expect(() => pathSegment(value)).toThrow(TypeError);
  });
});
