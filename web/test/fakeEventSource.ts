import type { ProgressStream } from '../data/analysis/analysisProgressClient';
import type { FakeAnswer, FakeAnswerer } from './fakeApi';

/** The signed stream address that the fake back end gives for a resource. */
export function fakeStreamAddress(resourceId: string): string {
  return `https://api.example.test/api/v1/resources/${encodeURIComponent(resourceId)}/analysis-progress?ticket=t-${encodeURIComponent(resourceId)}`;
}

const addressRequest = /^\/resources\/([^/?]+)\/analysis-progress\/address(?:\?|$)/;

/**
 * Answers the REST client's requests for progress stream addresses as the
 * back end does, and leaves every other request to `other`.
 */
export function withStreamAddresses(other: FakeAnswerer = () => undefined): FakeAnswerer {
  return (request) => {
    const asked = request.method === 'POST' ? addressRequest.exec(request.url) : null;
    if (!asked) return other(request);
    const answer: FakeAnswer = {
      status: 200,
      body: { success: true, data: { url: fakeStreamAddress(decodeURIComponent(asked[1]!)) } },
    };
    return answer;
  };
}

/**
 * An EventSource stand-in that the test drives by hand. Like the browser's,
 * it keeps "reconnecting" after an error until it is closed, which is what
 * `reconnects` counts.
 */
export class FakeEventSource implements ProgressStream {
  static instances: FakeEventSource[] = [];
  /** The most sources that were open at once, counted as each one is created. */
  static peakOpen = 0;

  onopen: ((event: Event) => unknown) | null = null;
  onmessage: ((event: MessageEvent) => unknown) | null = null;
  onerror: ((event: Event) => unknown) | null = null;
  closed = false;
  reconnects = 0;

  constructor(readonly url: string) {
    FakeEventSource.instances.push(this);
    FakeEventSource.peakOpen = Math.max(FakeEventSource.peakOpen, FakeEventSource.open.length);
  }

  static reset() {
    FakeEventSource.instances = [];
    FakeEventSource.peakOpen = 0;
  }

  static get open(): FakeEventSource[] {
    return FakeEventSource.instances.filter((source) => !source.closed);
  }

  close() {
    this.closed = true;
  }

  emitOpen() {
    if (!this.closed) this.onopen?.(new Event('open'));
  }

  emitData(data: string) {
    if (!this.closed) this.onmessage?.(new MessageEvent('message', { data }));
  }

  emit(message: Record<string, unknown>) {
    this.emitData(JSON.stringify(message));
  }

  emitError() {
    if (this.closed) return;
    this.onerror?.(new Event('error'));
    if (!this.closed) this.reconnects += 1;
  }
}

/** Lets promise callbacks that are already due run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await Promise.resolve();
}
