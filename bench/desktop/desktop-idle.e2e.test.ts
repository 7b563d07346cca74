// The desktop program's web process at rest: the CPU it takes while nobody
// touches a page, per screen, beside a floor measured in the same run (the
// same page without its background's star field and mascots and with every
// other animation on it cancelled). WebKitGTK through
// WebKitWebDriver, in the display it is given (Xvfb when there is none).
// Goal: a page whose only motion is its background costs little more than
// its floor. Usage: scripts/bench-desktop-idle.sh [seconds per figure]
// (QV_BENCH_SCREENS=/,/focus: only those screens).
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { it } from 'vitest';
import { describeWithSession } from '../../e2e/harness/describeWithSession';
import { pageOrigin } from '../../e2e/harness/paths';
import { fillSignInForm } from '../../e2e/harness/signInForm';

const seconds = Number(process.env.QV_BENCH_SECONDS ?? 10);
const settle = 6000;
const screens = (process.env.QV_BENCH_SCREENS ?? '/,/focus,/create-space,/spaces,/settings').split(
  ',',
);
const password = 'long enough secret';
const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** CPU time (user + system, in clock ticks) of every web process of the engine now. */
function webProcessTicks(): Map<string, number> {
  const ticks = new Map<string, number>();
  let pids: string[] = [];
  try {
    pids = execFileSync('pgrep', ['-f', 'WebKitWebProcess']).toString().trim().split(/\s+/);
  } catch {
    return ticks;
  }
  for (const pid of pids) {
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
  it('costs little more than its floor on each screen', { timeout: 900000 }, async () => {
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
      [`web process CPU at rest, 1440 × 900, ${seconds} s a figure (% of one core):`, ...rows].join(
        '\n',
      ),
    );
  });
});
