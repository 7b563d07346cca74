import type { ProgressStream } from '../data/analysis/analysisProgressClient';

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
