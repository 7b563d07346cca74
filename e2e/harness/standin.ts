import { poll } from './driver';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { standinBinary } from './paths';
import { isAnswering, startChild, waitForLine, type Child } from './processes';

export interface LoggedRequest {
  seq: number;
  method: string;
  path: string;
  hadBearer: boolean;
  origin: string;
  time: string;
  /** The query's values by name. */
  query: Record<string, string>;
}

export interface FaultRule {
  method?: string;
  /** A path pattern: "*" stands for one segment, a final "**" for the rest. */
  path: string;
  status?: number;
  body?: unknown;
  count?: number;
}

/** Progress streams the stand-in accepted: open now, most at once and opened, since the last reset. */
export interface StreamCounts {
  open: number;
  peak: number;
  opened: number;
}

/**
 * An analysis run or a request the stand-in holds for a test, so that a
 * state the page passes through stays until the test has seen it.
 */
export interface Hold {
  readonly id: number;
  /** Until the run has sent the messages it is held after, or the request has come, and waits. */
  reached(): Promise<void>;
  /** Lets the run go on to its end, or the request be answered. */
  release(): Promise<void>;
}

export interface StandinOptions {
  /** A fixed port instead of a free one. */
  port?: number;
  /** Pause between progress messages of a scripted analysis. */
  analysisStepMs?: number;
  analysisDailyLimit?: number;
  extraArgs?: string[];
}

/** A stand-in back end on a fresh database and a free port, with its test controls. */
export class Standin {
  private constructor(
    private readonly child: Child,
    private readonly dataDir: string,
    readonly origin: string,
  ) {}

  static async start(options: StandinOptions = {}): Promise<Standin> {
    // The stand-in's server shares its port with any other listener there
    // (SO_REUSEPORT), so a fixed port must be free, or two of them would
    // take turns answering.
    if (options.port && (await isAnswering(`http://127.0.0.1:${options.port}/`))) {
      throw new Error(`something already answers on port ${options.port}; stop it before running the end-to-end tests`);
    }
    const dataDir = mkdtempSync(join(tmpdir(), 'qv-e2e-standin-'));
    const args = [
      '--port',
      String(options.port ?? 0),
      '--db',
      join(dataDir, 'standin.db'),
      '--test-control',
      '--analysis-step-ms',
      String(options.analysisStepMs ?? 40),
      '--password-iterations',
      '1000',
      ...(options.analysisDailyLimit === undefined ? [] : ['--analysis-daily-limit', String(options.analysisDailyLimit)]),
      ...(options.extraArgs ?? []),
    ];
    const child = startChild(standinBinary, args);
    try {
      const match = await waitForLine(child, /qv-standin listening on (http:\/\/127\.0\.0\.1:\d+)/, 10000);
      return new Standin(child, dataDir, match[1]!);
    } catch (error) {
      await child.stop();
      rmSync(dataDir, { recursive: true, force: true });
      throw error;
    }
  }

  async stop(): Promise<void> {
    await this.child.stop();
    rmSync(this.dataDir, { recursive: true, force: true });
  }

  output(): string {
    return this.child.output();
  }

  private async control<T>(method: 'GET' | 'POST', path: string, body?: unknown): Promise<T> {
    const response = await fetch(`${this.origin}/__test/${path}`, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = (await response.json()) as T;
    if (!response.ok) throw new Error(`test control ${path} failed: ${JSON.stringify(answer)}`);
    return answer;
  }

  async requests(): Promise<LoggedRequest[]> {
    return (await this.control<{ requests: LoggedRequest[] }>('GET', 'requests')).requests;
  }

  /**
   * Waits until no request has reached the stand-in for half a second: the
   * calls a page sent before it was left have all been taken by then.
   */
  async waitForQuiet(): Promise<void> {
    let last = -1;
    let quietSince = Date.now();
    await poll('the stand-in to take no more requests', async () => {
      const seen = (await this.requests()).at(-1)?.seq ?? 0;
      const now = Date.now();
      if (seen !== last) {
        last = seen;
        quietSince = now;
        return undefined;
      }
      return now - quietSince >= 500 ? true : undefined;
    });
  }

  async analyticsEvents(): Promise<Array<Record<string, unknown>>> {
    return (await this.control<{ events: Array<Record<string, unknown>> }>('GET', 'analytics')).events;
  }

  async bugReports(): Promise<Array<Record<string, unknown>>> {
    return (await this.control<{ reports: Array<Record<string, unknown>> }>('GET', 'bug-reports')).reports;
  }

  /** Makes the next `count` matching calls fail with the given answer. */
  async failRoute(rule: FaultRule): Promise<void> {
    await this.control('POST', 'faults', rule);
  }

  async delayRoute(rule: { method?: string; path: string; ms: number; count?: number }): Promise<void> {
    await this.control('POST', 'delays', rule);
  }

  /** Cuts the next progress stream after it sent `afterEvents` messages. */
  async dropNextStream(afterEvents = 0): Promise<void> {
    await this.control('POST', 'progress/drop', { afterEvents });
  }

  /** Holds the next progress stream without answering, so the client times out. */
  async stallNextStream(holdMs = 15000): Promise<void> {
    await this.control('POST', 'progress/stall', { holdMs });
  }

  async streams(): Promise<StreamCounts> {
    return this.control<StreamCounts>('GET', 'streams');
  }

  /**
   * Holds the next analysis (of the resource, when one is named) once it
   * has sent `afterEvents` progress messages, until the test releases it or
   * resets the stand-in: the progress it has shown stays on screen however
   * slowly the test looks.
   */
  async holdNextAnalysis(afterEvents: number, resourceId?: string): Promise<Hold> {
    const { id } = await this.control<{ id: number }>('POST', 'analysis/hold', { afterEvents, resourceId });
    return this.hold(id, `the analysis to be held after ${afterEvents} messages`);
  }

  /**
   * Holds the next matching request before it is answered, until the test
   * releases it or resets the stand-in: what the page shows while it waits
   * stays on screen.
   */
  async holdNextRequest(rule: { method?: string; path: string }): Promise<Hold> {
    const { id } = await this.control<{ id: number }>('POST', 'requests/hold', rule);
    return this.hold(id, `${rule.method ?? 'a'} request to ${rule.path} to be held`);
  }

  private hold(id: number, what: string): Hold {
    const state = async () =>
      (await this.control<{ holds: Array<{ id: number; state: string }> }>('GET', 'holds')).holds.find(
        (hold) => hold.id === id,
      )?.state;
    return {
      id,
      reached: async () => {
        await poll(what, async () => ((await state()) === 'held' ? true : undefined));
      },
      release: async () => {
        await this.control('POST', 'holds/release', { id });
      },
    };
  }

  async failNextAnalysis(error = 'Analysis failed'): Promise<void> {
    await this.control('POST', 'analysis/fail', { error });
  }

  /** Dates an account's creation to `createdAt` (an ISO instant), as if it had been made then. */
  async setUserCreatedAt(email: string, createdAt: string): Promise<void> {
    await this.control('POST', 'users/created-at', { email, createdAt });
  }

  async reset(): Promise<void> {
    await this.control('POST', 'reset');
  }

  /** Registers (or signs in) an account directly, as the sign-in screen would. */
  /** One call of the back end's API as a signed-in client makes it; the JSON answer parsed. */
  async call(method: string, path: string, jwt: string, body?: unknown) {
    const answer = await fetch(`${this.origin}/api/v1${path}`, {
      method,
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${jwt}` },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await answer.text();
    return { status: answer.status, body: text ? JSON.parse(text) : null };
  }

  async signUp(email: string, name: string, password = 'password123') {
    const response = await fetch(`${this.origin}/auth/sign-up-or-in`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email, name, password }),
    });
    if (!response.ok) throw new Error(`sign-up failed: ${response.status} ${await response.text()}`);
    return (await response.json()) as {
      sessionJwt: string;
      refreshJwt: string;
      user: { userId: string; email: string; name: string; createdTime: string };
      firstSeen: boolean;
    };
  }
}
