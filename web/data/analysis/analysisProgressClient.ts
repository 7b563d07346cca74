import { pathSegment } from '../../app/api/apiClient';
import { apiBaseUrl } from '../../app/settings';
import type { AnalysisProgressEvent } from '../records';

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
  baseUrl: string;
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
  const baseUrl = settings.baseUrl ?? apiBaseUrl;
  // The stream carries no bearer token and no credentials: the resource id is all that names it.
  const openStream = settings.openStream ?? ((url: string) => new EventSource(url));
  const connectTimeoutMs = settings.connectTimeoutMs ?? 10_000;

  const subscribeToProgress: SubscribeToProgress = (resourceId, onEvent, options = {}) =>
    new Promise((resolve, reject) => {
      const url = `${baseUrl}/resources/${pathSegment(resourceId)}/analysis-progress`;
      let source: ProgressStream;
      try {
        source = openStream(url);
      } catch {
        // A page without a usable event-stream reader cannot connect at all.
        reject(new Error(connectFailureText));
        return;
      }
      let settled = false;
      let closed = false;

      const close = () => {
        if (closed) return;
        closed = true;
        clearTimeout(timer);
        source.close();
      };

      const fail = (text: string) => {
        settled = true;
        close();
        reject(new Error(text));
      };

      const timer = setTimeout(() => {
        if (!settled) fail(connectTimeoutText);
      }, connectTimeoutMs);

      const open = () => {
        if (settled || closed) return;
        settled = true;
        clearTimeout(timer);
        resolve(close);
      };

      source.onopen = open;

      source.onerror = () => {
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

      source.onmessage = (event) => {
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
    });

  return { subscribeToProgress };
}

/** The page's one progress client, on the API base of the REST client. */
export const analysisProgressClient: AnalysisProgressClient = createAnalysisProgressClient();
