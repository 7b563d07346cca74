// Reads a Chromium trace of the workspace's load (QV_BENCH_TRACE of the PDF
// bench) and prints, from the navigation's start, the main thread's tasks of
// `min` ms or more with what ran in them, the PDF's network events and the
// page's marks. Usage: node bench/pdf/main-thread.mjs <trace.json> [min ms, 4]
import { readFileSync } from 'node:fs';

const [path, minArg] = process.argv.slice(2);
const min = Number(minArg ?? 4);
const trace = JSON.parse(readFileSync(path, 'utf8'));
const events = Array.isArray(trace) ? trace : trace.traceEvents;

const threadNames = new Map();
for (const event of events)
  if (event.ph === 'M' && event.name === 'thread_name')
    threadNames.set(`${event.pid}:${event.tid}`, event.args.name);
// The page's main thread: the renderer thread that navigated to the workspace.
const start = events.find(
  (event) =>
    event.name === 'navigationStart' &&
    /open-space/.test(event.args?.data?.documentLoaderURL ?? ''),
);
if (!start) throw new Error('no navigation to the workspace in the trace');
const main = `${start.pid}:${start.tid}`;
const at = (ts) => ((ts - start.ts) / 1000).toFixed(0).padStart(5);

const onMain = events.filter(
  (event) => `${event.pid}:${event.tid}` === main && event.ts >= start.ts,
);
const tasks = onMain.filter(
  (event) => event.ph === 'X' && event.name === 'RunTask' && event.dur / 1000 >= min,
);
const inside = (task, event) => event.ts >= task.ts && event.ts < task.ts + task.dur;
const lines = [];
for (const task of tasks) {
  const what = new Map();
  for (const event of onMain) {
    if (event.ph !== 'X' || !inside(task, event) || event === task) continue;
    let label = null;
    const data = event.args?.data ?? {};
    if (
      event.name === 'FunctionCall' ||
      event.name === 'EvaluateScript' ||
      event.name === 'v8.compile'
    )
      label = `${event.name} ${(data.url ?? '').replace(/^.*\//, '')}${data.functionName ? ` ${data.functionName}` : ''}`;
    else if (
      [
        'Layout',
        'UpdateLayoutTree',
        'Paint',
        'ParseHTML',
        'TimerFire',
        'FireAnimationFrame',
        'EventDispatch',
        'ParseAuthorStyleSheet',
        'RunMicrotasks',
      ].includes(event.name)
    )
      label = event.name;
    if (!label) continue;
    what.set(label, (what.get(label) ?? 0) + event.dur / 1000);
  }
  const top = [...what.entries()]
    .sort((a, b) => b[1] - a[1])
    .slice(0, 4)
    .map(([label, ms]) => `${label} ${ms.toFixed(0)}`)
    .join('; ');
  lines.push([
    task.ts,
    `${at(task.ts)} ms  task ${(task.dur / 1000).toFixed(0).padStart(4)} ms  ${top}`,
  ]);
}
for (const event of events) {
  if (event.ts < start.ts) continue;
  const data = event.args?.data ?? {};
  if (event.name === 'ResourceSendRequest' && /\.pdf|worker|pdf/.test(data.url ?? ''))
    lines.push([event.ts, `${at(event.ts)} ms  request ${data.url.replace(/^.*\//, '')}`]);
  if (event.name === 'ResourceFinish' && data.requestId) {
    const sent = events.find(
      (other) =>
        other.name === 'ResourceSendRequest' && other.args?.data?.requestId === data.requestId,
    );
    if (sent && /\.pdf|pdf/.test(sent.args.data.url))
      lines.push([
        event.ts,
        `${at(event.ts)} ms  finished ${sent.args.data.url.replace(/^.*\//, '')}`,
      ]);
  }
  if (
    (event.cat ?? '').includes('blink.user_timing') &&
    event.ph !== 'M' &&
    `${event.pid}:${event.tid}` === main
  )
    lines.push([event.ts, `${at(event.ts)} ms  mark ${event.name}`]);
}
for (const [, line] of lines.sort((a, b) => a[0] - b[0])) console.log(line);
