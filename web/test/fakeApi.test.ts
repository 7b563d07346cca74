import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it, onTestFinished } from 'vitest';
import { apiClient, createApiClient } from '../data/api/apiClient';
import { apiBaseUrl } from '../data/settings';
import { fakeApiOn, installFakeApi } from './fakeApi';
import { failOnRefusedRequests, takeRefusedRequests } from './refusedRequests';

/** A server on a free loopback port that counts what reaches it. */
let server: Server;
let reached: string[] = [];
let origin = '';

beforeAll(async () => {
  server = createServer((request, response) => {
    reached.push(`${request.method} ${request.url}`);
    response.writeHead(200, {
      'Content-Type': 'application/json',
      'Access-Control-Allow-Origin': '*',
      'Access-Control-Allow-Headers': '*',
    });
    response.end('{"real":true}');
  });
  await new Promise<void>((listening) => server.listen(0, '127.0.0.1', listening));
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(async () => {
  await new Promise((closed) => server.close(closed));
});

describe('a request that no fake back end answers', () => {
  it('is refused as a network failure before and after a fake stands in, and never leaves', async () => {
    reached = [];
    const client = createApiClient(`${origin}/api/v1`, () => 'token');
    const refusal = (path: string) => ({
      code: 'ERR_NETWORK',
      message: `No fake back end answers GET ${origin}/api/v1${path}`,
    });

    await expect(client.get('/before')).rejects.toMatchObject(refusal('/before'));
    const fake = fakeApiOn(client, () => ({ status: 200, body: { fake: true } }));
    expect((await client.get('/during')).data).toEqual({ fake: true });
    fake.restore();
    await expect(client.get('/after')).rejects.toMatchObject(refusal('/after'));

    expect(reached).toEqual([]);
    expect(fake.requests.map((request) => request.url)).toEqual(['/during']);
    const when = `in the test "${expect.getState().currentTestName?.split(' > ').pop()}"`;
    expect(takeRefusedRequests()).toEqual([
      { method: 'GET', url: `${origin}/api/v1/before`, when },
      { method: 'GET', url: `${origin}/api/v1/after`, when },
    ]);
  });

  it('fails the test that sent it, naming each one, and only once', async () => {
    await expect(apiClient.post('/spaces/s1/links', { links: [] })).rejects.toThrow();
    await expect(apiClient.delete('/spaces/s1')).rejects.toThrow();
    expect(() => failOnRefusedRequests()).toThrow(
      '2 requests reached no fake back end; give the test the answers it needs:\n' +
        `  POST ${apiBaseUrl}/spaces/s1/links (in the test "fails the test that sent it, naming each one, and only once")\n` +
        `  DELETE ${apiBaseUrl}/spaces/s1 (in the test "fails the test that sent it, naming each one, and only once")`,
    );
    expect(() => failOnRefusedRequests()).not.toThrow();
  });
});

describe('the fake of installFakeApi', () => {
  const api = installFakeApi();
  let late: Promise<unknown> | undefined;

  it('answers during its test; a request sent after the clean-up is refused', async () => {
    api.answer = () => ({ status: 200, body: ['answered'] });
    expect((await apiClient.get('/spaces')).data).toEqual(['answered']);
    // Sent once the test and its clean-up are over, as a late timer or promise would.
    onTestFinished(async () => {
      late = apiClient.get('/spaces/late').catch((error: unknown) => error);
      await late;
    });
  });

  it('and that late request fails the next test', async () => {
    expect(await late).toMatchObject({ code: 'ERR_NETWORK' });
    expect(api.requests).toEqual([]);
    expect(() => failOnRefusedRequests()).toThrow(
      `A request reached no fake back end; give the test the answers it needs:\n` +
        `  GET ${apiBaseUrl}/spaces/late (after the test "answers during its test; a request sent after the clean-up is refused" had ended)`,
    );
  });
});
