// The idle home page (and the focus page) of a returning user: the page's
// main-thread work per frame while nobody touches it, and its memory over
// time, beside a floor measured in the same run: the same page without its
// star field and mascots and with every animation held. Production build, headless Chromium. Beside the
// page's main thread, the whole browser's CPU (every process: compositor,
// GPU process and renderer), which the page's thread cannot see.
// Goals: the home page's frame time within 1.5× the floor's; the whole
// browser within 15 points of one core of the floor on each page; memory growing
// by no more than 10 % from the first sample to the last; with reduced motion
// asked for (emulated), the home page within 2 points of the floor.
// Usage: node bench/home-idle.mjs [--long]   (--long: memory after 1 and 10 minutes;
// by default after 10 s and 1 minute). QV_BENCH_EVENTS=1 also prints each page's busiest trace events.
/* global document */
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { launchBenchBrowser, servedBenchPage } from './benchPage.mjs';

const long = process.argv.includes('--long');
const windowSeconds = 6;
/** How long the whole browser's CPU is summed over, on each page. */
const cpuSeconds = 10;
const memoryAt = long ? [60, 600] : [10, 60];
const frameMs = 1000 / 60;

// Main-thread work in a trace: script, and style, layout and paint (what the page's thread renders).
const scriptEvents = new Set([
  'FunctionCall',
  'EvaluateScript',
  'FireAnimationFrame',
  'TimerFire',
  'EventDispatch',
  'RunMicrotasks',
  'V8.Execute',
]);
const paintEvents = new Set([
  'UpdateLayoutTree',
  'Layout',
  'PrePaint',
  'Paint',
  'PaintImage',
  'Layerize',
  'UpdateLayerTree',
  'CompositeLayers',
  'Commit',
  'RasterTask',
]);

/** Script and paint ms a 60 Hz frame, and the share of the time the page's main thread is busy, over a window of idle. */
async function idleFigures(browser, page) {
  await browser.startTracing(page, {
    categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline'],
  });
  const started = Date.now();
  await new Promise((resolve) => setTimeout(resolve, windowSeconds * 1000));
  const elapsed = Date.now() - started;
  const { traceEvents } = JSON.parse((await browser.stopTracing()).toString());
  // The renderer's main thread: the thread that ran the page's tasks.
  const rendererMain = traceEvents.find(
    (e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain',
  );
  const onMain = traceEvents.filter(
    (e) => e.ph === 'X' && e.pid === rendererMain?.pid && e.tid === rendererMain?.tid,
  );
  const sum = (names) => {
    // Only top-level events of each kind: nested ones are inside their parent's time.
    let total = 0;
    let end = -1;
    for (const e of onMain.filter((x) => names.has(x.name)).sort((a, b) => a.ts - b.ts)) {
      if (e.ts >= end) {
        total += e.dur ?? 0;
        end = e.ts + (e.dur ?? 0);
      } else if (e.ts + (e.dur ?? 0) > end) {
        total += e.ts + (e.dur ?? 0) - end;
        end = e.ts + (e.dur ?? 0);
      }
    }
    return total / 1000;
  };
  const busy = sum(new Set(['RunTask', 'ThreadControllerImpl::RunTask']));
  const frames = elapsed / frameMs;
  if (process.env.QV_BENCH_EVENTS) {
    const byName = new Map();
    for (const e of onMain) byName.set(e.name, (byName.get(e.name) ?? 0) + (e.dur ?? 0) / 1000);
    console.log([...byName].sort((a, b) => b[1] - a[1]).slice(0, 12));
  }
  return {
    script: sum(scriptEvents) / frames,
    paint: sum(paintEvents) / frames,
    busy: busy / elapsed,
  };
}

/** This process's descendants: the browser and every process under it. */
function browserProcesses() {
  const parentOf = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parentOf.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone meanwhile
    }
  }
  const ours = new Set([process.pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, parent] of parentOf)
      if (!ours.has(pid) && ours.has(parent)) {
        ours.add(pid);
        grew = true;
      }
  }
  ours.delete(process.pid);
  return ours;
}

// The resident memory of the browser and every process under it, in MB.
function processTreeMb() {
  let kb = 0;
  for (const pid of browserProcesses()) {
    try {
      const rss = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
      kb += Number(rss?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return kb / 1024;
}

const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());

/**
 * CPU time, in clock ticks, of the browser and every process under it:
 * each one's own user and system time and that of its children that ended.
 */
function browserTicks() {
  const ticks = new Map();
  for (const pid of browserProcesses()) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      // utime, stime, cutime and cstime: fields 14 to 17 of the line.
      ticks.set(
        pid,
        fields.slice(11, 15).reduce((sum, field) => sum + Number(field), 0),
      );
    } catch {
      // gone meanwhile
    }
  }
  return ticks;
}

/** The whole browser's CPU over the next `seconds`, in % of one core (its compositor, GPU and renderer processes included). */
async function browserCpu(seconds) {
  const before = browserTicks();
  const started = Date.now();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const elapsed = (Date.now() - started) / 1000;
  let used = 0;
  for (const [pid, now] of browserTicks()) used += now - (before.get(pid) ?? 0);
  return (100 * used) / ticksPerSecond / elapsed;
}

async function openPage(
  browser,
  origin,
  query,
  { removeBackgrounds = false, floor = false, reducedMotion = 'no-preference' } = {},
) {
  const page = await browser.newPage({ viewport: { width: 1600, height: 1000 }, reducedMotion });
  // No back end: every call fails at once and the page shows what its store holds.
  await page.route('http://127.0.0.1:8790/**', (route) =>
    route.fulfill({ status: 503, body: '{}' }),
  );
  await page.goto(`${origin}/?${query}`);
  await page.waitForSelector(
    '.home-content .learning-item, .suggested-card, .focus-empty, .focus-section',
    {
      timeout: 60000,
    },
  );
  if (removeBackgrounds)
    await page.evaluate(() => {
      for (const element of document.querySelectorAll(
        '.space-canvas-container, .floating-agents-canvas',
      ))
        element.remove();
    });
  // The floor holds every animation still (the picker's pulse, the metrics' chevrons).
  if (floor) await page.evaluate(() => document.getAnimations().forEach((a) => a.pause()));
  // The rows' entrance is over and the mascots' images are in.
  await page.waitForTimeout(2000);
  return page;
}

const served = await servedBenchPage('homeidle');
try {
  const ms = (t) => `${t.toFixed(3)} ms`;
  const pct = (t) => `${(100 * t).toFixed(1)} %`;
  console.log(
    'idle home bench: production build, headless Chromium, 1600 × 1000, a returning user with ten resources',
  );
  const results = {};
  for (const [name, query, options] of [
    ['home', 'page=home'],
    ['home floor', 'page=home&floor=1', { floor: true }],
    ['new user', 'page=home&user=new'],
    ['new floor', 'page=home&user=new&floor=1', { floor: true }],
    ['focus', 'page=focus'],
    ['focus floor', 'page=focus&floor=1', { removeBackgrounds: true, floor: true }],
    ['home reduced', 'page=home', { reducedMotion: 'reduce' }],
  ]) {
    // A browser of its own for each, so that one page's work never lands in another's figures.
    const browser = await launchBenchBrowser();
    try {
      const page = await openPage(browser, served.origin, query, options);
      // The whole browser first, with nothing tracing it.
      const cpu = await browserCpu(cpuSeconds);
      results[name] = { ...(await idleFigures(browser, page)), cpu };
    } finally {
      await browser.close();
    }
    const r = results[name];
    console.log(
      `${name.padEnd(12)} script ${ms(r.script)} + paint ${ms(r.paint)} a frame; main thread busy ${pct(r.busy)} of the time; whole browser ${r.cpu.toFixed(1)} % of a core`,
    );
  }
  const frame = (r) => r.script + r.paint;
  const cpuMet = [];
  // Under a hundredth of a millisecond a frame is no work at all: the ratio would only measure noise.
  const ratio = (a, b) =>
    frame(b) < 0.01 && frame(a) < 0.01 ? 1 : frame(a) / Math.max(frame(b), 0.01);
  const homeRatio = ratio(results.home, results['home floor']);
  console.log(
    `home frame time ${ms(frame(results.home))} against the floor's ${ms(frame(results['home floor']))}: ${homeRatio.toFixed(2)}× the floor`,
  );
  console.log(
    `new user's home frame time ${ms(frame(results['new user']))} against the floor's ${ms(frame(results['new floor']))}: ${ratio(results['new user'], results['new floor']).toFixed(2)}× the floor`,
  );
  console.log(
    `focus frame time ${ms(frame(results.focus))} against the floor's ${ms(frame(results['focus floor']))}: ${ratio(results.focus, results['focus floor']).toFixed(2)}× the floor`,
  );
  for (const [name, floor] of [
    ['home', 'home floor'],
    ['new user', 'new floor'],
    ['focus', 'focus floor'],
  ]) {
    cpuMet.push(results[name].cpu <= results[floor].cpu + 15);
    console.log(
      `${name} whole browser ${results[name].cpu.toFixed(1)} % of a core against the floor's ${results[floor].cpu.toFixed(1)} % (${cpuSeconds} s)`,
    );
  }
  const reducedMet = results['home reduced'].cpu <= results['home floor'].cpu + 2;
  console.log(
    `home with reduced motion, whole browser ${results['home reduced'].cpu.toFixed(1)} % of a core against the home floor's ${results['home floor'].cpu.toFixed(1)} %`,
  );

  // Memory: the home page left alone, sampled twice.
  const browser = await launchBenchBrowser();
  let growth;
  try {
    const page = await openPage(browser, served.origin, 'page=home');
    const opened = Date.now();
    const samples = [];
    const client = await page.context().newCDPSession(page);
    for (const at of memoryAt) {
      await new Promise((resolve) =>
        setTimeout(resolve, Math.max(0, opened + at * 1000 - Date.now())),
      );
      await client.send('HeapProfiler.collectGarbage');
      const heap = await page.evaluate(() => performance.memory?.usedJSHeapSize ?? 0);
      samples.push({ at, tree: processTreeMb(), heap: heap / 1024 / 1024 });
    }
    const [first, last] = samples;
    growth = last.tree / first.tree - 1;
    console.log(
      `home memory, browser and its processes: ${first.tree.toFixed(0)} MB after ${first.at} s, ${last.tree.toFixed(0)} MB after ${last.at} s (${(100 * growth).toFixed(1)} %); JS heap ${first.heap.toFixed(1)} → ${last.heap.toFixed(1)} MB`,
    );
  } finally {
    await browser.close();
  }
  console.log(
    `goal, home frame time within 1.5× the floor's: ${homeRatio <= 1.5 ? 'met' : 'missed'}`,
  );
  console.log(
    `goal, the whole browser within 15 points of the floor on each page: ${cpuMet.every(Boolean) ? 'met' : 'missed'}`,
  );
  console.log(
    `goal, home with reduced motion within 2 points of the floor: ${reducedMet ? 'met' : 'missed'}`,
  );
  console.log(`goal, memory growing by at most 10 %: ${growth <= 0.1 ? 'met' : 'missed'}`);
} finally {
  served.close();
}
