import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { apiClient } from '../api/apiClient';
import { FakeEventSource, fakeStreamAddress, settle } from '../../test/fakeEventSource';
import {
  analysisProgressClient,
  connectFailureText,
  connectTimeoutText,
  createAnalysisProgressClient,
  isFinalProgressEvent,
} from './analysisProgressClient';

const requestAddress = vi.fn((resourceId: string, _token?: string | null) =>
  Promise.resolve(fakeStreamAddress(resourceId)),
);

const client = createAnalysisProgressClient({
  requestAddress,
  openStream: (url) => new FakeEventSource(url),
});

/** Subscribes and waits until the stream is created at its address. */
async function subscribe(onEvent = vi.fn(), onDrop = vi.fn()) {
  const opened = client.subscribeToProgress('r 1/x', onEvent, { onDrop });
  await settle();
  const source = FakeEventSource.instances.at(-1)!;
  return { opened, source, onEvent, onDrop };
}

beforeEach(() => {
  vi.useFakeTimers();
  FakeEventSource.reset();
  requestAddress.mockClear();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('subscribeToProgress', () => {
  it('opens the stream at the address that the back end gives for the resource', async () => {
    await subscribe();
    expect(requestAddress.mock.calls).toEqual([['r 1/x', undefined]]);
    expect(FakeEventSource.instances.map((source) => source.url)).toEqual([
      fakeStreamAddress('r 1/x'),
    ]);
  });

  it('asks for the address with the share token of a public page', async () => {
    void client.subscribeToProgress('r1', () => undefined, { accessToken: 'share-1' });
    await settle();
    expect(requestAddress.mock.calls).toEqual([['r1', 'share-1']]);
  });

  it("by default asks through the REST client and opens the page's EventSource there, without credentials", async () => {
    const address = 'http://127.0.0.1:8790/api/v1/resources/r1/analysis-progress?ticket=t1';
    const post = vi
      .spyOn(apiClient, 'post')
      .mockResolvedValue({ data: { success: true, data: { url: address } } });
    const opened: { url: string; init: unknown }[] = [];
    vi.stubGlobal(
      'EventSource',
      class extends FakeEventSource {
        constructor(url: string, init?: unknown) {
          super(url);
          opened.push({ url, init });
        }
      },
    );
    void analysisProgressClient.subscribeToProgress('r1', () => undefined);
    await settle();
    expect(post.mock.calls).toEqual([['/resources/r1/analysis-progress/address']]);
    expect(opened).toEqual([{ url: address, init: undefined }]);
  });

  it('rejects with the connection failure and opens nothing when no address is given', async () => {
    requestAddress.mockRejectedValueOnce(new Error('403'));
    await expect(client.subscribeToProgress('r1', () => undefined)).rejects.toThrow(
      connectFailureText,
    );
    expect(FakeEventSource.instances).toHaveLength(0);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('counts the connect limit from the call: an address that comes later opens nothing', async () => {
    let give: (url: string) => void = () => undefined;
    requestAddress.mockReturnValueOnce(new Promise((resolve) => (give = resolve)));
    const outcome = expect(client.subscribeToProgress('r1', () => undefined)).rejects.toThrow(
      connectTimeoutText,
    );
    vi.advanceTimersByTime(10_000);
    await outcome;
    give(fakeStreamAddress('r1'));
    await settle();
    expect(FakeEventSource.instances).toHaveLength(0);
  });

  it('resolves once the stream is open with a function that closes it', async () => {
    const { opened, source } = await subscribe();
    source.emitOpen();
    const close = await opened;
    expect(source.closed).toBe(false);
    close();
    expect(source.closed).toBe(true);
  });

  it('rejects with the connection failure and closes the stream when it fails before opening', async () => {
    const { opened, source, onDrop } = await subscribe();
    source.emitError();
    await expect(opened).rejects.toThrow(connectFailureText);
    expect(source.closed).toBe(true);
    expect(source.reconnects).toBe(0);
    expect(onDrop).not.toHaveBeenCalled();
  });

  it('rejects with "Connection timeout" and closes the stream when it has not opened within 10 s', async () => {
    const { opened, source } = await subscribe();
    const outcome = expect(opened).rejects.toThrow(connectTimeoutText);
    vi.advanceTimersByTime(9_999);
    expect(source.closed).toBe(false);
    vi.advanceTimersByTime(1);
    await outcome;
    expect(source.closed).toBe(true);
  });

  it('settles only once: an open stream is not timed out later', async () => {
    const { opened, source } = await subscribe();
    source.emitOpen();
    vi.advanceTimersByTime(60_000);
    await expect(opened).resolves.toBeTypeOf('function');
    expect(source.closed).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('hands every parsed message to the receiver and ignores what does not parse', async () => {
    const { opened, source, onEvent } = await subscribe();
    source.emitOpen();
    await opened;
    source.emit({ status: 'extraction', percent: 10 });
    source.emitData('{not json');
    source.emitData('null');
    source.emit({ status: 'analysis', percent: 40 });
    expect(onEvent.mock.calls.map(([event]) => event)).toEqual([
      { status: 'extraction', percent: 10 },
      { status: 'analysis', percent: 40 },
    ]);
    expect(source.closed).toBe(false);
  });

  it('keeps the stream open when the receiver throws', async () => {
    const onEvent = vi.fn(() => {
      throw new Error('view gone');
    });
    const { opened, source } = await subscribe(onEvent);
    source.emitOpen();
    await opened;
    source.emit({ status: 'analysis', percent: 50 });
    source.emit({ status: 'visualization', percent: 80 });
    expect(onEvent).toHaveBeenCalledTimes(2);
    expect(source.closed).toBe(false);
  });

  it.each([
    ['"failed"', { status: 'failed', error: 'boom' }, true],
    ['"completed" without a follow-up', { status: 'completed', analysisResult: {} }, true],
    ['"completed" with hasFollowUp false', { status: 'completed', hasFollowUp: false }, true],
    ['"completed" with a follow-up', { status: 'completed', hasFollowUp: true }, false],
    ['progress', { status: 'visualization', percent: 90 }, false],
  ])('after %s the stream is closed: %s', async (_, message, closes) => {
    const { opened, source, onEvent } = await subscribe();
    source.emitOpen();
    await opened;
    source.emit(message);
    expect(source.closed).toBe(closes);
    source.emit({ status: 'analysis', percent: 1 });
    expect(onEvent).toHaveBeenCalledTimes(closes ? 1 : 2);
    expect(isFinalProgressEvent(message)).toBe(closes);
  });

  it('closes a stream that drops after opening, so the browser does not reconnect it, and reports the drop', async () => {
    const { opened, source, onDrop, onEvent } = await subscribe();
    source.emitOpen();
    await opened;
    source.emitError();
    expect(source.closed).toBe(true);
    expect(source.reconnects).toBe(0);
    expect(onDrop).toHaveBeenCalledTimes(1);
    expect(onEvent).not.toHaveBeenCalled();
  });

  it('reports no drop for a stream that the caller or a final message closed', async () => {
    const { opened, source, onDrop } = await subscribe();
    source.emitOpen();
    (await opened)();
    source.onerror?.(new Event('error'));
    const second = await subscribe();
    second.source.emitOpen();
    await second.opened;
    second.source.emit({ status: 'completed' });
    second.source.onerror?.(new Event('error'));
    expect(onDrop).not.toHaveBeenCalled();
    expect(second.onDrop).not.toHaveBeenCalled();
  });

  it('rejects with the connection failure when the page cannot create a stream', async () => {
    const broken = createAnalysisProgressClient({
      requestAddress,
      openStream: () => {
        throw new TypeError('EventSource is not defined');
      },
    });
    await expect(broken.subscribeToProgress('r1', () => undefined)).rejects.toThrow(
      connectFailureText,
    );
    expect(vi.getTimerCount()).toBe(0);
  });

  it('rejects a resource id that is not a path segment, asking for nothing and opening nothing', async () => {
    const post = vi.spyOn(apiClient, 'post');
    const own = createAnalysisProgressClient({ openStream: (url) => new FakeEventSource(url) });
    await expect(own.subscribeToProgress('..', () => undefined)).rejects.toThrow();
    expect(post).not.toHaveBeenCalled();
    expect(FakeEventSource.instances).toHaveLength(0);
    await settle();
  });
});
