// The desktop program's web process at rest: the CPU it takes while nobody
// touches a page, per screen, beside a floor measured in the same run (the
// same page without its background's star field and mascots and with every
// other animation on it cancelled); and the home page's memory after 1 and
// after 10 minutes at rest, beside the same page without its background
// (measured first, in the same web process, over the same minutes).
// WebKitGTK through WebKitWebDriver, in the display it is given (Xvfb when
// there is none).
// Goals: a page whose only motion is its background costs little more than
// its floor; the home page's memory grows by no more than 10 % from the
// first sample to the last.
// Usage: scripts/bench-desktop-idle.sh [seconds per figure] [memory minutes]
// (QV_BENCH_SCREENS=/,/focus: only those screens, none when empty;
// QV_BENCH_MEMORY_MINUTES=1,4: other sample times, none when empty).
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { beforeAll, it } from 'vitest';
import { describeWithSession } from '../../e2e/harness/describeWithSession';
import { pageOrigin } from '../../e2e/harness/paths';
import { fillSignInForm } from '../../e2e/harness/signInForm';

const seconds = Number(process.env.QV_BENCH_SECONDS ?? 10);
const settle = 6000;
const list = (text: string) => text.split(',').filter((item) => item.trim() !== '');
const screens = list(process.env.QV_BENCH_SCREENS ?? '/,/focus,/create-space,/spaces,/settings');
const memoryMinutes = list(process.env.QV_BENCH_MEMORY_MINUTES ?? '1,10').map(Number);
const password = 'long enough secret';
const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** The engine's web processes among this process's descendants (the driver, the program and what it starts). */
function webProcesses(): string[] {
  const parentOf = new Map<string, string>();
  const names = new Map<string, string>();
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      names.set(pid, stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')));
      parentOf.set(pid, stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]!);
    } catch {
      // gone meanwhile
    }
  }
  const ours = new Set([String(process.pid)]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, parent] of parentOf)
      if (!ours.has(pid) && ours.has(parent)) {
        ours.add(pid);
        grew = true;
      }
  }
  return [...ours].filter((pid) => names.get(pid)?.startsWith('WebKitWebProces'));
}

/** The resident memory of the largest web process (the one showing the page), in MB. */
function webProcessMb(): number {
  let largest = 0;
  for (const pid of webProcesses()) {
    try {
      const rss = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
      largest = Math.max(largest, Number(rss?.[1] ?? 0) / 1024);
    } catch {
      // gone meanwhile
    }
  }
  return largest;
}

/** CPU time (user + system, in clock ticks) of every web process of the engine now. */
function webProcessTicks(): Map<string, number> {
  const ticks = new Map<string, number>();
  for (const pid of webProcesses()) {
    try {
      const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1]!.split(' ');
      ticks.set(pid, Number(fields[11]) + Number(fields[12]));
    } catch {
      // The process ended between the listing and the read.
    }
  }
  return ticks;
}

/** The busiest web process's CPU over the next `seconds`, in % of one core. */
async function webProcessCpu(): Promise<number> {
  const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());
  const before = webProcessTicks();
  await pause(seconds * 1000);
  let busiest = 0;
  for (const [pid, now] of webProcessTicks())
    busiest = Math.max(busiest, (now - (before.get(pid) ?? now)) / ticksPerSecond / seconds);
  return busiest * 100;
}

describeWithSession('the desktop program at rest', {}, (session) => {
  beforeAll(async () => {
    const page = session.driver;
    await page.setViewportSize({ width: 1440, height: 900 });
    const account = await session.standin.signUp('resting@example.test', 'Resting', password);
    await session.standin.call('POST', '/spaces', account.sessionJwt, {
      userId: account.user.userId,
      title: 'Shelf',
      description: '',
      resources: Array.from({ length: 10 }, (_, n) => ({
        title: `Saved ${n + 1}`,
        url: `https://example.com/saved/${n + 1}`,
      })),
    });
    await page.goto(`${pageOrigin}/login`);
    await page.getByRole('button', { name: 'Continue' }).waitFor();
    await fillSignInForm(page, 'resting@example.test', 'Resting', password);
    await page.getByText('What to learn next').waitFor();
  }, 180000);

  it.skipIf(screens.length === 0)(
    'costs little more than its floor on each screen',
    { timeout: 900000 },
    async () => {
      const page = session.driver;
      const rows: string[] = [];
      for (const path of screens) {
        await page.goto(`${pageOrigin}${path}`);
        await page.waitForFunction(() => document.readyState === 'complete', undefined);
        await pause(settle);
        const moving = await page.evaluate(
          () => document.getAnimations().filter((a) => a.playState === 'running').length,
        );
        const cost = await webProcessCpu();
        await page.evaluate(() => {
          document
            .querySelectorAll('.space-canvas-container, .floating-agents-canvas')
            .forEach((layer) => layer.remove());
          document.getAnimations().forEach((animation) => animation.cancel());
        });
        await pause(1000);
        const floor = await webProcessCpu();
        rows.push(
          `${path.padEnd(14)} ${cost.toFixed(1).padStart(6)} %   floor ${floor.toFixed(1).padStart(5)} %   (${moving} animations running)`,
        );
      }
      console.log(
        [
          `web process CPU at rest, 1440 × 900, ${seconds} s a figure (% of one core):`,
          ...rows,
        ].join('\n'),
      );
    },
  );

  const last = memoryMinutes.at(-1) ?? 0;
  it.skipIf(memoryMinutes.length < 2)(
    "keeps the home page's memory flat at rest",
    { timeout: 2 * last * 60000 + 300000 },
    async () => {
      const page = session.driver;
      /** The web process's memory at each sample time after the home page stood. */
      const samples = async (withBackground: boolean) => {
        await page.goto(`${pageOrigin}/`);
        await page.getByText('What to learn next').waitFor();
        if (!withBackground)
          await page.evaluate(() => {
            for (const layer of document.querySelectorAll(
              '.space-canvas-container, .floating-agents-canvas',
            )) {
              layer.getAnimations({ subtree: true }).forEach((animation) => animation.cancel());
              layer.remove();
            }
          });
        const stood = Date.now();
        const taken: number[] = [];
        for (const minutes of memoryMinutes) {
          await pause(Math.max(0, stood + minutes * 60000 - Date.now()));
          taken.push(webProcessMb());
        }
        return taken;
      };
      const floor = await samples(false);
      const home = await samples(true);
      const growth = (taken: number[]) => taken.at(-1)! / taken[0]! - 1;
      const line = (name: string, taken: number[]) =>
        `${name.padEnd(22)} ${taken
          .map((mb, i) => `${mb.toFixed(0)} MB after ${memoryMinutes[i]} min`)
          .join(', ')} (${(100 * growth(taken)).toFixed(1)} %)`;
      console.log(
        [
          "web process memory on the home page at rest (resident, the page's web process), 1440 × 900:",
          line('home', home),
          line('floor (no background)', floor),
          `goal, growing by at most 10 %: ${growth(home) <= 0.1 ? 'met' : 'missed'}`,
        ].join('\n'),
      );
    },
  );
});
