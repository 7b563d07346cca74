import { configureStore } from '@reduxjs/toolkit';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeEventSource, fakeStreamAddress, settle } from '../../test/fakeEventSource';
import {
  analysisProgressClient,
  createAnalysisProgressClient,
  type SubscribeToProgress,
} from './analysisProgressClient';
import {
  autoAnalyzeReducer,
  dailyLimitNotice,
  markPending,
  markQuotaSkipped,
  readAutoAnalysisVerdict,
  runAutoAnalysis,
  selectAutoAnalyzeStatus,
  selectAutoAnalyzeStatusMap,
  startAutoAnalysis,
  updateStatus,
} from './autoAnalyzeSlice';

const toast = vi.hoisted(() => Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn() }));
vi.mock('react-hot-toast', () => ({ default: toast }));

const fakeClient = createAnalysisProgressClient({
  requestAddress: (resourceId) => Promise.resolve(fakeStreamAddress(resourceId)),
  openStream: (url) => new FakeEventSource(url),
});

/** Streams by resource id, in the order they were opened. */
function streamOf(resourceId: string): FakeEventSource {
  const source = FakeEventSource.instances.find((s) => s.url === fakeStreamAddress(resourceId));
  if (!source) throw new Error(`no stream for ${resourceId}`);
  return source;
}

const openIds = () => FakeEventSource.open.map((s) => s.url.split('/resources/')[1]!.split('/')[0]);

function autoStore() {
  return configureStore({ reducer: { autoAnalyze: autoAnalyzeReducer } });
}

const ids = Array.from({ length: 12 }, (_, i) => `r${i + 1}`);

beforeEach(() => {
  vi.useFakeTimers();
  FakeEventSource.reset();
  vi.spyOn(analysisProgressClient, 'subscribeToProgress').mockImplementation(
    fakeClient.subscribeToProgress,
  );
});

afterEach(() => {
  vi.useRealTimers();
});

describe('autoAnalyze reducers', () => {
  it.each([
    [
      'markPending',
      markPending(['a', 'b']),
      { a: { status: 'pending', progress: 0 }, b: { status: 'pending', progress: 0 } },
    ],
    ['markQuotaSkipped', markQuotaSkipped(['a']), { a: { status: 'quota_skipped', progress: 0 } }],
    [
      'updateStatus',
      updateStatus({ resourceId: 'a', status: 'analyzing', progress: 40 }),
      { a: { status: 'analyzing', progress: 40 } },
    ],
  ])('%s sets the state of each resource', (_, action, statusMap) => {
    expect(autoAnalyzeReducer(undefined, action)).toEqual({ statusMap });
    expect(action.type).toMatch(/^autoAnalyze\//);
  });
});

describe('runAutoAnalysis', () => {
  it('queues twelve resources at once and opens five streams, the sixth as soon as one ends', async () => {
    const store = autoStore();
    void store.dispatch(runAutoAnalysis(ids));
    expect(Object.values(selectAutoAnalyzeStatusMap(store.getState()))).toEqual(
      ids.map(() => ({ status: 'pending', progress: 0 })),
    );
    await settle();
    expect(openIds()).toEqual(['r1', 'r2', 'r3', 'r4', 'r5']);

    FakeEventSource.open.forEach((s) => s.emitOpen());
    await settle();
    streamOf('r3').emit({ status: 'completed' });
    await settle();
    expect(openIds()).toEqual(['r1', 'r2', 'r4', 'r5', 'r6']);
    FakeEventSource.open.forEach((s) => s.emitOpen());
    await settle();
    for (const id of ['r1', 'r6', 'r2', 'r4', 'r5', 'r7', 'r8', 'r9', 'r10', 'r11', 'r12']) {
      streamOf(id).emit({ status: id === 'r6' ? 'failed' : 'completed' });
      FakeEventSource.open.forEach((s) => s.emitOpen());
      await settle();
    }
    expect(FakeEventSource.instances).toHaveLength(12);
    expect(FakeEventSource.open).toHaveLength(0);
    expect(FakeEventSource.peakOpen).toBe(5);
    expect(selectAutoAnalyzeStatus(store.getState(), 'r3')).toEqual({
      status: 'analyzed',
      progress: 100,
    });
  });

  it('moves a resource through its progress to the final state', async () => {
    const store = autoStore();
    void store.dispatch(runAutoAnalysis(['r1']));
    await settle();
    const source = streamOf('r1');
    source.emitOpen();
    await settle();
    const seen: unknown[] = [];
    for (const message of [
      { status: 'extraction', percent: 10 },
      { status: 'analysis' },
      { type: 'signal', status: 'completed', hasFollowUp: true, percent: 60 },
      { type: 'question', status: 'visualization', percent: 90 },
      { type: 'question', status: 'completed' },
    ]) {
      source.emit(message);
      seen.push(selectAutoAnalyzeStatus(store.getState(), 'r1'));
    }
    expect(seen).toEqual([
      { status: 'analyzing', progress: 10 },
      { status: 'analyzing', progress: 0 },
      { status: 'analyzing', progress: 60 },
      { status: 'analyzing', progress: 90 },
      { status: 'analyzed', progress: 100 },
    ]);
    expect(source.closed).toBe(true);
  });

  it.each([
    ['reports "failed"', (s: FakeEventSource) => s.emit({ status: 'failed', error: 'no text' })],
    ['drops after it opened', (s: FakeEventSource) => s.emitError()],
  ])(
    'marks the resource failed, closes the stream and frees its place when the stream %s',
    async (_, end) => {
      const store = autoStore();
      void store.dispatch(runAutoAnalysis(ids.slice(0, 6)));
      await settle();
      FakeEventSource.open.forEach((s) => s.emitOpen());
      await settle();
      streamOf('r2').emit({ status: 'analysis', percent: 30 });
      end(streamOf('r2'));
      expect(selectAutoAnalyzeStatus(store.getState(), 'r2')).toEqual({
        status: 'failed',
        progress: 0,
      });
      expect(streamOf('r2').closed).toBe(true);
      expect(streamOf('r2').reconnects).toBe(0);
      await settle();
      expect(openIds()).toEqual(['r1', 'r3', 'r4', 'r5', 'r6']);
    },
  );

  it.each([
    ['cannot connect', (s: FakeEventSource) => s.emitError()],
    ['does not open within 10 s', () => vi.advanceTimersByTime(10_000)],
  ])('marks a resource failed and starts the next one when its stream %s', async (_, fail) => {
    const store = autoStore();
    void store.dispatch(runAutoAnalysis(ids.slice(0, 6)));
    await settle();
    fail(streamOf('r1'));
    await settle();
    await settle();
    expect(selectAutoAnalyzeStatus(store.getState(), 'r1')).toEqual({
      status: 'failed',
      progress: 0,
    });
    expect(openIds()).toContain('r6');
  });

  it('releases each place only once, even when a final message and a drop both arrive', async () => {
    const subscriptions: { onEvent: Parameters<SubscribeToProgress>[1]; onDrop?: () => void }[] =
      [];
    const subscribe: SubscribeToProgress = (_id, onEvent, options) => {
      subscriptions.push({ onEvent, onDrop: options?.onDrop });
      return Promise.resolve(() => undefined);
    };
    const store = autoStore();
    void store.dispatch(runAutoAnalysis(ids, { subscribe }));
    expect(subscriptions).toHaveLength(5);
    const first = subscriptions[0]!;
    first.onEvent({ status: 'completed' });
    first.onDrop?.();
    first.onEvent({ status: 'failed' });
    first.onEvent({ status: 'analysis', percent: 5 });
    expect(subscriptions).toHaveLength(6);
    expect(selectAutoAnalyzeStatus(store.getState(), 'r1')).toEqual({
      status: 'analyzed',
      progress: 100,
    });
  });

  it('settles once every resource has ended, and an empty list does nothing', async () => {
    const store = autoStore();
    const subscribe: SubscribeToProgress = (_id, onEvent) => {
      queueMicrotask(() => onEvent({ status: 'completed' }));
      return Promise.resolve(() => undefined);
    };
    await store.dispatch(runAutoAnalysis(ids, { subscribe }));
    expect(
      Object.values(selectAutoAnalyzeStatusMap(store.getState())).every(
        (s) => s.status === 'analyzed',
      ),
    ).toBe(true);
    const before = store.getState();
    await store.dispatch(runAutoAnalysis([]));
    expect(store.getState()).toBe(before);
    expect(FakeEventSource.instances).toHaveLength(0);
  });

  it('runs two batches side by side, each with up to five streams', async () => {
    const store = autoStore();
    void store.dispatch(runAutoAnalysis(ids.slice(0, 6)));
    void store.dispatch(runAutoAnalysis(['b1', 'b2', 'b3', 'b4', 'b5', 'b6']));
    await settle();
    expect(openIds()).toEqual(['r1', 'r2', 'r3', 'r4', 'r5', 'b1', 'b2', 'b3', 'b4', 'b5']);
  });
});

describe('startAutoAnalysis', () => {
  it.each([
    ['no count, two skipped ids', { autoAnalyzeSkippedResourceIds: ['s1', 's2'] }, 2],
    [
      'a count of 1',
      { autoAnalyzeSkippedResourceIds: ['s1', 's2'], autoAnalyzeSkippedDueToQuota: 1 },
      1,
    ],
    [
      'a count of 0 and skipped ids',
      { autoAnalyzeSkippedResourceIds: ['s1'], autoAnalyzeSkippedDueToQuota: 0 },
      0,
    ],
    ['nothing at all', {}, 0],
  ])('reads %s', (_, result, count) => {
    expect(readAutoAnalysisVerdict(result).skippedByLimit).toBe(count);
  });

  it.each([
    [
      1,
      "Daily auto-analyze limit reached for 1 link. Open each with Deep Dive when you're ready to analyze.",
    ],
    [
      2,
      "Daily auto-analyze limit reached for 2 links. Open each with Deep Dive when you're ready to analyze.",
    ],
  ])('words the notice for %i skipped link(s)', (count, text) => {
    expect(dailyLimitNotice(count)).toBe(text);
  });

  const pendingForever: SubscribeToProgress = () => new Promise(() => undefined);

  it('marks the skipped links, follows the accepted ones in order and shows the notice for 9000 ms', () => {
    const opened: string[] = [];
    const store = autoStore();
    store.dispatch(
      startAutoAnalysis(
        { autoAnalyzeIds: ['a1', 'a2'], autoAnalyzeSkippedResourceIds: ['s1'] },
        { subscribe: (id, ...rest) => (opened.push(id), pendingForever(id, ...rest)) },
      ),
    );
    expect(selectAutoAnalyzeStatusMap(store.getState())).toEqual({
      s1: { status: 'quota_skipped', progress: 0 },
      a1: { status: 'pending', progress: 0 },
      a2: { status: 'pending', progress: 0 },
    });
    expect(opened).toEqual(['a1', 'a2']);
    expect(toast).toHaveBeenCalledTimes(1);
    expect(toast).toHaveBeenCalledWith(dailyLimitNotice(1), { duration: 9000 });
    expect(toast.success).not.toHaveBeenCalled();
    expect(toast.error).not.toHaveBeenCalled();
  });

  it.each([
    [
      'a count of 0 with skipped ids',
      { autoAnalyzeSkippedResourceIds: ['s1'], autoAnalyzeSkippedDueToQuota: 0 },
      { s1: { status: 'quota_skipped', progress: 0 } },
    ],
    ['an answer without any verdict', {}, {}],
  ])('shows no notice for %s', (_, result, statusMap) => {
    const store = autoStore();
    store.dispatch(startAutoAnalysis(result, { subscribe: pendingForever }));
    expect(selectAutoAnalyzeStatusMap(store.getState())).toEqual(statusMap);
    expect(toast).not.toHaveBeenCalled();
  });
});
