import type { AnalysisProgressEvent } from '../records';
import { requestProgressStreamAddress } from './progressStreamAddress';

/** The part of the page's EventSource that the client uses. */
export interface ProgressStream {
  onopen: ((event: Event) => unknown) | null;
  onmessage: ((event: MessageEvent) => unknown) | null;
  onerror: ((event: Event) => unknown) | null;
  close(): void;
}

export interface ProgressSubscriptionOptions {
  /**
   * Called once when the stream fails after it had opened. The stream is
   * closed by then (the browser would otherwise reconnect it), and no more
   * messages will come.
   */
  onDrop?: () => void;
  /**
   * The share token of the public space whose page follows the run; the
   * stream's address is asked for with it when there is no session.
   */
  accessToken?: string | null;
}

export type SubscribeToProgress = (
  resourceId: string,
  onEvent: (event: AnalysisProgressEvent) => void,
  options?: ProgressSubscriptionOptions,
) => Promise<() => void>;

export interface AnalysisProgressClient {
  subscribeToProgress: SubscribeToProgress;
}

export interface AnalysisProgressClientSettings {
  /** Answers the signed address of a resource's stream. */
  requestAddress: (resourceId: string, accessToken?: string | null) => Promise<string>;
  openStream: (url: string) => ProgressStream;
  connectTimeoutMs: number;
}

export const connectFailureText = 'Failed to connect to analysis progress stream';
export const connectTimeoutText = 'Connection timeout';

/** True for a message after which the back end sends nothing more on the stream. */
export function isFinalProgressEvent(
  event: Pick<AnalysisProgressEvent, 'status' | 'hasFollowUp'>,
): boolean {
  return event.status === 'failed' || (event.status === 'completed' && event.hasFollowUp !== true);
}

function parseMessage(data: unknown): AnalysisProgressEvent | null {
  if (typeof data !== 'string') return null;
  try {
    const value: unknown = JSON.parse(data);
    return value !== null && typeof value === 'object' && !Array.isArray(value)
      ? (value as AnalysisProgressEvent)
      : null;
  } catch {
    return null;
  }
}

export function createAnalysisProgressClient(
  settings: Partial<AnalysisProgressClientSettings> = {},
): AnalysisProgressClient {
  const requestAddress = settings.requestAddress ?? requestProgressStreamAddress;
  // The stream itself carries no bearer token and no credentials: its signed
  // address is what admits it.
  const openStream = settings.openStream ?? ((url: string) => new EventSource(url));
  const connectTimeoutMs = settings.connectTimeoutMs ?? 10_000;

  const subscribeToProgress: SubscribeToProgress = (resourceId, onEvent, options = {}) =>
    new Promise((resolve, reject) => {
      let source: ProgressStream | null = null;
      let settled = false;
      let closed = false;

      const close = () => {
        if (closed) return;
        closed = true;
        clearTimeout(timer);
        source?.close();
      };

      const fail = (text: string) => {
        settled = true;
        close();
        reject(new Error(text));
      };

      // The limit counts from the call: asking for the address is part of connecting.
      const timer = setTimeout(() => {
        if (!settled) fail(connectTimeoutText);
      }, connectTimeoutMs);

      const open = () => {
        if (settled || closed) return;
        settled = true;
        clearTimeout(timer);
        resolve(close);
      };

      const follow = (url: string) => {
        // Closed by a time-out (or the caller) while the address was on its way.
        if (closed) return;
        let stream: ProgressStream;
        try {
          stream = openStream(url);
        } catch {
          // A page without a usable event-stream reader cannot connect at all.
          fail(connectFailureText);
          return;
        }
        source = stream;

        stream.onopen = open;

        stream.onerror = () => {
          if (closed) return;
          if (!settled) {
            fail(connectFailureText);
            return;
          }
          // A drop after the stream opened: close it before the browser's own
          // reconnect can start, and tell the subscriber that nothing more comes.
          close();
          try {
            options.onDrop?.();
          } catch {
            // A subscriber's failure must not escape into the event source.
          }
        };

        stream.onmessage = (event) => {
          if (closed) return;
          // A message proves the stream open, even if its open event went missing.
          open();
          const message = parseMessage(event.data);
          if (!message) return;
          // A final message closes the stream before it is handed on, so a
          // subscriber that opens the next stream in its handler never holds
          // one stream more than it counts.
          if (isFinalProgressEvent(message)) close();
          try {
            onEvent(message);
          } catch {
            // A failing handler leaves the stream as the message decides.
          }
        };
      };

      let asking: Promise<string>;
      try {
        asking = requestAddress(resourceId, options.accessToken);
      } catch {
        fail(connectFailureText);
        return;
      }
      asking.then(follow, () => {
        if (!settled) fail(connectFailureText);
      });
    });

  return { subscribeToProgress };
}

/** The page's one progress client; it asks for stream addresses through the REST client. */
export const analysisProgressClient: AnalysisProgressClient = createAnalysisProgressClient();
