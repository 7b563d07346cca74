import { describe, expect, it } from 'vitest';
import { installFakeApi } from '../../test/fakeApi';
import { requestProgressStreamAddress } from './progressStreamAddress';

const api = installFakeApi();
const given = 'http://127.0.0.1:8790/api/v1/resources/r1/analysis-progress?ticket=abc.def';

describe('requestProgressStreamAddress', () => {
  it.each([
    ['with the session', undefined, '/resources/r%201/analysis-progress/address'],
    [
      'with the share token of a public page',
      'a b&c',
      '/resources/r%201/analysis-progress/address?token=a%20b%26c',
    ],
  ])('asks the REST client for the signed address %s', async (_, token, url) => {
    api.answer = () => ({ status: 200, body: { success: true, data: { url: given } } });
    await expect(requestProgressStreamAddress('r 1', token)).resolves.toBe(given);
    expect(api.requests.map((request) => [request.method, request.url])).toEqual([['POST', url]]);
  });

  it.each([
    ['a refusal', { status: 403, body: { success: false, error: 'No access' } }],
    ['an answer without an address', { status: 200, body: { success: true, data: {} } }],
    ['an empty address', { status: 200, body: { success: true, data: { url: '' } } }],
  ])('rejects on %s', async (_, answer) => {
    api.answer = () => answer;
    await expect(requestProgressStreamAddress('r1')).rejects.toThrow();
  });
});
