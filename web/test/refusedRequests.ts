import axios, { AxiosError, type AxiosAdapter } from 'axios';

/** A request that no fake back end was there to answer. */
export interface RefusedRequest {
  method: string;
  url: string;
  /** The test it was sent in, or the one it came after. */
  when: string;
}

const refused: RefusedRequest[] = [];
let phase = 'before the first test';

/**
 * What every axios client of the unit tests sends through until a fake back
 * end (`installFakeApi`, `fakeApiOn`) stands in for it, and again after the
 * fake's test: the request is recorded and fails as a network error, so it
 * never reaches a real address.
 */
export const refusingAdapter: AxiosAdapter = async (config) => {
  const method = (config.method ?? 'get').toUpperCase();
  const url = axios.getUri(config);
  refused.push({ method, url, when: phase });
  throw new AxiosError(`No fake back end answers ${method} ${url}`, AxiosError.ERR_NETWORK, config);
};

/**
 * Makes the refusing adapter the default of every axios client created from
 * now on (the app's clients are created when their modules load, after this).
 */
export function refuseUnansweredRequests() {
  axios.defaults.adapter = refusingAdapter;
}

/** Marks the requests refused from now on as sent by the test `name`. */
export function testStarted(name: string) {
  phase = `in the test "${name}"`;
}

/** Marks the requests refused from now on as late ones of the test `name`. */
export function testEnded(name: string) {
  phase = `after the test "${name}" had ended`;
}

/** The requests refused since the last call, which are forgotten. */
export function takeRefusedRequests(): RefusedRequest[] {
  return refused.splice(0);
}

/**
 * Throws, naming them, when requests were refused since the last check, so
 * the test (or, after the last test, the file) that checks fails.
 */
export function failOnRefusedRequests() {
  const requests = takeRefusedRequests();
  if (requests.length === 0) return;
  const lines = requests.map(({ method, url, when }) => `  ${method} ${url} (${when})`);
  throw new Error(
    `${requests.length === 1 ? 'A request' : `${requests.length} requests`} reached no fake ` +
      `back end; give the test the answers it needs:\n${lines.join('\n')}`,
  );
}
