export type AnalyticsProperties = Record<string, unknown>;

export interface AnalyticsOptions {
  /** Origin of the ingestion service. */
  api_host: string;
  /** Date of the set of defaults; from "2025-05-24" on, every history change is a page view. */
  defaults?: string;
  /** Report uncaught errors and unhandled promise rejections. */
  capture_exceptions?: boolean;
  debug?: boolean;
}

interface CapturedEvent {
  apiKey: string;
  event: string;
  distinctId: string;
  properties: AnalyticsProperties;
  timestamp: string;
}

const distinctIdKey = 'qv.analytics.distinctId';
const flushDelayMs = 250;

function newId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function')
    return crypto.randomUUID();
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
}

function readDistinctId(): string {
  try {
    const stored = localStorage.getItem(distinctIdKey);
    if (stored) return stored;
    const id = newId();
    localStorage.setItem(distinctIdKey, id);
    return id;
  } catch {
    return newId();
  }
}

/**
 * The address as analytics may keep it: without the `token` query parameter,
 * which opens a shared space to whoever holds it.
 */
export function withoutShareToken(href: string): string {
  let url: URL;
  try {
    url = new URL(href);
  } catch {
    return href;
  }
  if (!url.searchParams.has('token')) return href;
  url.searchParams.delete('token');
  return url.toString();
}

/** Whether a defaults date asks for page views on every history change. */
export function capturesHistoryPageViews(defaults: string | undefined): boolean {
  return !!defaults && defaults >= '2025-05-24';
}

export function exceptionProperties(error: unknown): AnalyticsProperties {
  if (error instanceof Error) {
    return {
      $exception_type: error.name,
      $exception_message: error.message,
      $exception_stack: error.stack ?? '',
    };
  }
  if (
    error &&
    typeof error === 'object' &&
    typeof (error as { message?: unknown }).message === 'string'
  ) {
    const { name, message } = error as { name?: unknown; message: string };
    return {
      $exception_type: typeof name === 'string' ? name : 'Error',
      $exception_message: message,
      $exception_stack: '',
    };
  }
  return { $exception_type: 'Error', $exception_message: String(error), $exception_stack: '' };
}

/**
 * Page-view and exception analytics: events are queued and sent in small
 * batches to the ingestion service's capture call.
 */
export class AnalyticsClient {
  readonly distinctId: string;
  private queue: CapturedEvent[] = [];
  private flushTimer: ReturnType<typeof setTimeout> | undefined;
  private lastPageUrl: string | undefined;

  constructor(
    private readonly apiKey: string,
    private readonly options: AnalyticsOptions,
    private readonly send: (url: string, body: string) => void = defaultSend,
  ) {
    this.distinctId = readDistinctId();
  }

  capture(event: string, properties: AnalyticsProperties = {}): void {
    this.queue.push({
      apiKey: this.apiKey,
      event,
      distinctId: this.distinctId,
      properties,
      timestamp: new Date().toISOString(),
    });
    if (this.options.debug) console.debug('[analytics]', event, properties);
    this.flushTimer ??= setTimeout(() => this.flush(), flushDelayMs);
  }

  captureException(error: unknown, properties: AnalyticsProperties = {}): void {
    this.capture('$exception', { ...exceptionProperties(error), ...properties });
  }

  /** A page view of the current address, skipped when it repeats the last one. */
  capturePageView(): void {
    const url = withoutShareToken(window.location.href);
    if (url === this.lastPageUrl) return;
    this.lastPageUrl = url;
    this.capture('$pageview', { $current_url: url, $pathname: window.location.pathname });
  }

  flush(): void {
    clearTimeout(this.flushTimer);
    this.flushTimer = undefined;
    if (this.queue.length === 0) return;
    const batch = this.queue;
    this.queue = [];
    try {
      this.send(`${this.options.api_host}/analytics/capture`, JSON.stringify({ batch }));
    } catch {
      // Analytics never disturbs the page.
    }
  }

  /**
   * Starts the automatic captures that the options ask for; returns the
   * function that stops them.
   */
  start(): () => void {
    const stops: (() => void)[] = [];
    if (capturesHistoryPageViews(this.options.defaults)) {
      this.capturePageView();
      stops.push(onHistoryChange(() => this.capturePageView()));
    }
    if (this.options.capture_exceptions) {
      const onError = (event: ErrorEvent) => this.captureException(event.error ?? event.message);
      const onRejection = (event: PromiseRejectionEvent) => this.captureException(event.reason);
      window.addEventListener('error', onError);
      window.addEventListener('unhandledrejection', onRejection);
      stops.push(() => {
        window.removeEventListener('error', onError);
        window.removeEventListener('unhandledrejection', onRejection);
      });
    }
    const onHide = () => this.flush();
    window.addEventListener('pagehide', onHide);
    stops.push(() => window.removeEventListener('pagehide', onHide));
    return () => {
      for (const stop of stops) stop();
    };
  }
}

function defaultSend(url: string, body: string): void {
  void fetch(url, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body,
    keepalive: true,
    credentials: 'omit',
  }).catch(() => undefined);
}

/** Calls `listener` after every push, replace and pop of the session history. */
function onHistoryChange(listener: () => void): () => void {
  const { pushState, replaceState } = window.history;
  window.history.pushState = function (...args: Parameters<History['pushState']>) {
    pushState.apply(this, args);
    listener();
  };
  window.history.replaceState = function (...args: Parameters<History['replaceState']>) {
    replaceState.apply(this, args);
    listener();
  };
  window.addEventListener('popstate', listener);
  return () => {
    window.history.pushState = pushState;
    window.history.replaceState = replaceState;
    window.removeEventListener('popstate', listener);
  };
}
