import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterAll, afterEach, beforeEach, vi } from 'vitest';
import { apiReads } from '../data/api/sharedReads';
import { matchNoMedia } from './matchMedia';
import {
  failOnRefusedRequests,
  refuseUnansweredRequests,
  testEnded,
  testStarted,
} from './refusedRequests';

// Lazy screens load their modules on first render, and the suite runs beside
// other work: waits end as soon as their state is reached, so a generous limit
// costs nothing on a quiet machine and keeps a busy one from failing them.
const waitLimitMs = 20000;
configure({ asyncUtilTimeout: waitLimitMs });
// Vitest's own wait gives up after 1 s unless told otherwise, which a busy
// machine misses: it gets the same limit, unless a test names its own.
const vitestWaitFor = vi.waitFor;
vi.waitFor = ((callback, options) =>
  vitestWaitFor(
    callback,
    typeof options === 'number' ? options : { timeout: waitLimitMs, ...options },
  )) as typeof vi.waitFor;

// jsdom has no media queries; the toast host asks for the reduced-motion preference.
if (typeof window !== 'undefined' && !window.matchMedia) window.matchMedia = matchNoMedia;

// No request leaves a unit test: what no fake back end answers is refused,
// and fails the test it was sent in, or the next one when it came late
// (the file, after the last test).
refuseUnansweredRequests();

beforeEach(({ task }) => {
  testStarted(task.name);
  // A test's reads never take the answers of the one before.
  apiReads.forget();
  // The last of the clean-ups: a fake back end of the test has gone by then.
  return () => testEnded(task.name);
});

afterEach(() => {
  cleanup();
  failOnRefusedRequests();
});

afterAll(() => {
  failOnRefusedRequests();
});
