/**
 * Cost of the automatic analysis runner: 200 queued resources, each followed
 * on a fake progress stream that opens, sends a few progress messages and
 * completes, all on the real progress client and a real store.
 *
 *   npx vite-node bench/data-runner.ts [resources] [messagesPerStream] [rounds]
 *
 * Prints the wall time per round, the cost per resource and per message, the
 * peak heap and resident memory, and the most streams that were open at once.
 */
import { configureStore } from '@reduxjs/toolkit';
import {
  createAnalysisProgressClient,
  type ProgressStream,
} from '../web/data/analysis/analysisProgressClient';
import { autoAnalyzeReducer, runAutoAnalysis } from '../web/data/analysis/autoAnalyzeSlice';

const resources = Number(process.argv[2] ?? 200);
const messagesPerStream = Number(process.argv[3] ?? 8);
const rounds = Number(process.argv[4] ?? 5);

let openNow = 0;
let openPeak = 0;
let heapPeak = 0;
let rssPeak = 0;

function sampleMemory() {
  const usage = process.memoryUsage();
  heapPeak = Math.max(heapPeak, usage.heapUsed);
  rssPeak = Math.max(rssPeak, usage.rss);
}

/** A stream that opens on the next turn of the loop and plays its script one message per turn. */
class ScriptedStream implements ProgressStream {
  onopen: ((event: Event) => unknown) | null = null;
  onmessage: ((event: MessageEvent) => unknown) | null = null;
  onerror: ((event: Event) => unknown) | null = null;
  private closed = false;

  constructor() {
    openNow += 1;
    openPeak = Math.max(openPeak, openNow);
    setImmediate(() => {
      this.onopen?.({ type: 'open' } as Event);
      this.play(0);
    });
  }

  private play(step: number) {
    if (this.closed) return;
    const last = step === messagesPerStream - 1;
    const message = last
      ? { type: 'signal', status: 'completed', analysisResult: { hierarchy: { branches: [] } } }
      : {
          type: 'signal',
          status: 'analysis',
          percent: Math.round((100 * step) / messagesPerStream),
        };
    this.onmessage?.({ data: JSON.stringify(message) } as MessageEvent);
    if (step % 4 === 0) sampleMemory();
    if (!last) setImmediate(() => this.play(step + 1));
  }

  close() {
    if (this.closed) return;
    this.closed = true;
    openNow -= 1;
  }
}

const client = createAnalysisProgressClient({
  requestAddress: (resourceId) =>
    Promise.resolve(`http://127.0.0.1:1/api/v1/resources/${resourceId}/analysis-progress?ticket=t`),
  openStream: () => new ScriptedStream(),
});

async function round(): Promise<number> {
  const store = configureStore({ reducer: { autoAnalyze: autoAnalyzeReducer } });
  const ids = Array.from({ length: resources }, (_, i) => `resource-${i}`);
  const started = performance.now();
  await store.dispatch(runAutoAnalysis(ids, { subscribe: client.subscribeToProgress }));
  const elapsed = performance.now() - started;
  const states = Object.values(store.getState().autoAnalyze.statusMap);
  if (states.length !== resources || states.some((s) => s.status !== 'analyzed')) {
    throw new Error('the runner left resources unfinished');
  }
  return elapsed;
}

await round(); // warm-up
globalThis.gc?.();
const baseline = process.memoryUsage();
heapPeak = baseline.heapUsed;
rssPeak = baseline.rss;
const times: number[] = [];
for (let i = 0; i < rounds; i++) times.push(await round());

times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)]!;
const mib = (bytes: number) => (bytes / 1024 / 1024).toFixed(1);
console.log(
  `runner: ${resources} resources x ${messagesPerStream} messages, ${rounds} rounds (NODE_ENV=${process.env.NODE_ENV ?? ''})`,
);
console.log(
  `  wall time per round   median ${median.toFixed(1)} ms  (min ${times[0]!.toFixed(1)}, max ${times.at(-1)!.toFixed(1)})`,
);
console.log(`  per resource          ${((median * 1000) / resources).toFixed(1)} µs`);
console.log(
  `  per message           ${((median * 1000) / (resources * messagesPerStream)).toFixed(2)} µs`,
);
console.log(
  `  heap  baseline ${mib(baseline.heapUsed)} MiB, peak ${mib(heapPeak)} MiB (+${mib(heapPeak - baseline.heapUsed)})`,
);
console.log(`  rss   baseline ${mib(baseline.rss)} MiB, peak ${mib(rssPeak)} MiB`);
console.log(`  streams open at once  at most ${openPeak}`);
