import { afterAll, beforeAll, describe } from 'vitest';
import {
  chromiumSkipReason,
  skipReason,
  startChromiumSession,
  startSession,
  testBuildSkipReason,
  type ChromiumSession,
  type Session,
  type SessionOptions,
} from './session';

const warned = new Set<string>();

/**
 * A block of specs that share one session, started before the first spec
 * and closed after the last; when a piece the session needs is missing, the
 * block is skipped and the reason printed. `body` is handed the session
 * object at once; its fields are filled in before the first spec runs.
 */
function sessionBlock<S extends Session>(
  title: string,
  reason: string | null,
  start: () => Promise<S>,
  body: (session: S) => void,
): void {
  if (reason && !warned.has(reason)) {
    warned.add(reason);
    console.warn(reason);
  }
  describe.skipIf(reason !== null)(title, () => {
    const session = {} as S;

    beforeAll(async () => {
      Object.assign(session, await start());
    }, 180000);

    afterAll(async () => {
      await session.close?.();
    });

    body(session);
  });
}

/** Specs sharing one session in this run's engine (`testBuild` skips them without the test build). */
export function describeWithSession(
  title: string,
  options: SessionOptions,
  body: (session: Session) => void,
): void {
  const reason = options.testBuild ? testBuildSkipReason : skipReason;
  sessionBlock(title, reason, () => startSession(options), body);
}

/** Specs sharing one Chromium session, for those that use Playwright beyond the driver. */
export function describeWithChromiumSession(
  title: string,
  body: (session: ChromiumSession) => void,
): void {
  sessionBlock(title, chromiumSkipReason, () => startChromiumSession(), body);
}
