// The desktop program at rest: the CPU that all its processes (web, UI and
// network, printed apart) take while nobody touches a page, per screen, shown
// and hidden, beside a floor measured in the same minutes: a bare WebKitGTK
// window of the same size on a blank page (bench/desktop/bare_window.cpp,
// painted as the program paints on this machine), with the machine's load
// beside each figure; and the home page's memory after 1 and after 10
// minutes at rest, beside the same page without its background (measured
// first, in the same web process, over the same minutes). The screens are
// those of the demo account (the stand-in's own seed): home, focus, a space
// page, the assistant's dialog open on it with the caret in its text box,
// and the workspace of an analysed resource on each of its five tabs, each
// reached by the app's own navigation from the one before (the header's
// buttons, else the router), never by loading the page again. Hidden is the
// window unmapped, as a desktop does when it is minimised (there is no
// window manager under Xvfb); the floor is shown while the program's window
// is hidden, so the floor and the hidden figure share their minute.
// The program is the shipped one with automation allowed
// (`quorvandelle-automation-shipped`: the client's own build, not the test
// build), driven by WebKitWebDriver, in the display it is given (Xvfb when
// there is none).
// Goals: home and focus take at most 15 % of one core, all the program's
// processes together, on a quiet machine and 25 % beside 40 busy loops, their
// UI process within 2 points of the floor's, and hidden within 2 points of
// the floor; every other screen at most 2 %; the home page's memory grows by
// no more than 10 % from the first sample to the last.
// Usage: scripts/bench-desktop-idle.sh [seconds per figure] [memory minutes]
// (QV_BENCH_SCREENS=home,focus: only those screens, none when empty; the
// names are those of `screenPaths` below; QV_BENCH_SIZE=1280x800: the
// window's size, 1440x900 unless set; QV_BENCH_MEMORY_MINUTES=1,4: other
// sample times, none when empty; QV_BENCH_BUSY=40: the number of busy loops
// the run is beside, for the goal it is held to; QV_BARE_WINDOW: the floor's
// program).
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { afterAll, beforeAll, it } from 'vitest';
import { finiteAnimationsEnded } from '../../e2e/harness/animations';
import { describeWithSession } from '../../e2e/harness/describeWithSession';
import type { Driver } from '../../e2e/harness/driver';
import { pageOrigin } from '../../e2e/harness/paths';
import { fillSignInForm } from '../../e2e/harness/signInForm';

const seconds = Number(process.env.QV_BENCH_SECONDS ?? 10);
const settle = 6000;
const list = (text: string) => text.split(',').filter((item) => item.trim() !== '');
const [width, height] = (process.env.QV_BENCH_SIZE ?? '1440x900').split('x').map(Number) as [
  number,
  number,
];

/** The workspace's tabs, by the names the bench knows them by. */
const workspaceTabs: Record<string, string> = {
  map: '1. Insight Map',
  highlights: '2. Highlights',
  questions: '3. Questions',
  lessons: '4. Lessons',
  screenshots: '5. Screenshots',
};
/** Where each screen is, given the demo account's first space and its analysed first resource. */
const screenPaths = (spaceId: string, resourceId: string): Record<string, string> => ({
  home: '/',
  focus: '/focus',
  space: `/open-space/${spaceId}`,
  assistant: `/open-space/${spaceId}`,
  ...Object.fromEntries(
    Object.keys(workspaceTabs).map((tab) => [tab, `/open-space/${spaceId}/${resourceId}`]),
  ),
  spaces: '/spaces',
  'create-space': '/create-space',
  settings: '/settings',
});
const screens = list(
  process.env.QV_BENCH_SCREENS ??
    'home,focus,space,assistant,map,highlights,questions,lessons,screenshots,spaces',
);
const memoryMinutes = list(process.env.QV_BENCH_MEMORY_MINUTES ?? '1,10').map(Number);
const demo = {
  email: 'demo@quorvandelle.test',
  name: 'Demo Learner',
  password: 'long enough secret',
};
const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** The floor's program, and the busy loops the run is beside (for the goal it is held to). */
const bareWindow = process.env.QV_BARE_WINDOW ?? `${process.cwd()}/build/bench/qv-bare-window`;
const busyLoops = Number(process.env.QV_BENCH_BUSY ?? 0);

/** What a process does: the program's own (UI) process, or one of the engine's. */
type Role = 'web' | 'UI' | 'network';
const roleOf = (name: string): Role | undefined =>
  name.startsWith('WebKitWebProces')
    ? 'web'
    : name.startsWith('WebKitNetworkPr')
      ? 'network'
      : name.startsWith('quorvandelle') || name.startsWith('qv-bare-window')
        ? 'UI'
        : undefined;

/** The processes now: each one's parent and name. */
function processTable() {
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
  return { parentOf, names };
}

/** `root` and every process under it. */
function subtree(root: string, parentOf: Map<string, string>): Set<string> {
  const ours = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, parent] of parentOf)
      if (!ours.has(pid) && ours.has(parent)) {
        ours.add(pid);
        grew = true;
      }
  }
  return ours;
}

let floorWindow: ChildProcess | undefined;

/** The processes under `root` by role, leaving out those of the floor's window unless it is the root. */
function processesUnder(root: string): Map<string, Role> {
  const { parentOf, names } = processTable();
  const ours = subtree(root, parentOf);
  const floor = floorWindow?.pid ? String(floorWindow.pid) : undefined;
  if (floor && floor !== root) for (const pid of subtree(floor, parentOf)) ours.delete(pid);
  const roles = new Map<string, Role>();
  for (const pid of ours) {
    const role = roleOf(names.get(pid) ?? '');
    if (role) roles.set(pid, role);
  }
  return roles;
}

/** The program's processes among this process's descendants (the driver, the program and what it starts), by role. */
const programProcesses = () => processesUnder(String(process.pid));
/** The floor's: the bare window's own process and the engine's it starts. */
const floorProcesses = () =>
  floorWindow?.pid ? processesUnder(String(floorWindow.pid)) : new Map();

/** The resident memory of the largest web process (the one showing the page), in MB. */
function webProcessMb(): number {
  let largest = 0;
  for (const [pid, role] of programProcesses()) {
    if (role !== 'web') continue;
    try {
      const rss = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
      largest = Math.max(largest, Number(rss?.[1] ?? 0) / 1024);
    } catch {
      // gone meanwhile
    }
  }
  return largest;
}

/** CPU time (user + system, in clock ticks) of each of `processes` now, and its role. */
function ticksOf(processes: Map<string, Role>): Map<string, { role: Role; ticks: number }> {
  const ticks = new Map<string, { role: Role; ticks: number }>();
  for (const [pid, role] of processes) {
    try {
      const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1]!.split(' ');
      ticks.set(pid, { role, ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // The process ended between the listing and the read.
    }
  }
  return ticks;
}

interface ProgramCpu {
  web: number;
  UI: number;
  network: number;
  /** Every process of the program together. */
  all: number;
}

interface Figure {
  cpu: ProgramCpu;
  /** The machine's load (one-minute average) at the figure's end. */
  load: number;
}

/**
 * The CPU of each group of processes over the same next `seconds`, in % of
 * one core: each role's processes summed, and all of them, with the
 * machine's load at the end.
 */
async function figures(...groups: (() => Map<string, Role>)[]): Promise<Figure[]> {
  const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());
  const before = groups.map((group) => ticksOf(group()));
  await pause(seconds * 1000);
  const load = loadavg()[0]!;
  return groups.map((group, i) => {
    const cpu: ProgramCpu = { web: 0, UI: 0, network: 0, all: 0 };
    for (const [pid, now] of ticksOf(group())) {
      const used =
        (100 * (now.ticks - (before[i]!.get(pid)?.ticks ?? now.ticks))) / ticksPerSecond / seconds;
      cpu[now.role] += used;
      cpu.all += used;
    }
    return { cpu, load };
  });
}

const shown = ({ cpu, load }: Figure) =>
  `${cpu.all.toFixed(1).padStart(5)} % (web ${cpu.web.toFixed(1)}, UI ${cpu.UI.toFixed(1)}, network ${cpu.network.toFixed(1)}; load ${load.toFixed(1)})`;

/** Unmaps or maps again the windows of process `pid`; answers how many it changed. */
const changeWindows = (change: 'unmap' | 'map', pid: number) =>
  Number(
    execFileSync(bareWindow, [`--${change}`, String(pid)])
      .toString()
      .trim(),
  );

/** The program's own process, whose window the page is shown in. */
const programPid = () => {
  for (const [pid, role] of programProcesses()) if (role === 'UI') return Number(pid);
  throw new Error("the program's own process is not among this run's");
};

/** Starts the floor's bare window of the bench's size, and hides it until its minute. */
async function startFloorWindow(): Promise<void> {
  const started = spawn(bareWindow, [`${width}x${height}`], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  floorWindow = started;
  await new Promise<void>((resolve, reject) => {
    let said = '';
    started.stdout!.on('data', (chunk: Buffer) => {
      said += chunk.toString();
      if (said.includes('ready')) resolve();
    });
    started.once('exit', (code) => reject(new Error(`the bare window ended (${code})`)));
    started.once('error', reject);
  });
  while (changeWindows('unmap', started.pid!) === 0) await pause(100);
}

const documentMark = '__qvBenchDocument';

/**
 * Goes to `path` as the user would: by the header's button of that name
 * when there is one, else by the app's router (the history moved as a link
 * moves it); never by loading the page again, which would also end the
 * bench's mark on the document.
 */
async function goInApp(page: Driver, path: string, button?: string): Promise<void> {
  if (button)
    await page
      .getByRole('navigation', { name: 'Main' })
      .getByRole('button', { name: button })
      .click();
  else
    await page.evaluate((to) => {
      if (location.pathname === to) return;
      history.pushState(null, '', to);
      dispatchEvent(new PopStateEvent('popstate', { state: null }));
    }, path);
  await page.waitForFunction((to) => location.pathname === to, path);
  if (!(await page.evaluate((mark) => mark in window, documentMark)))
    throw new Error(`reaching ${path} loaded the page again`);
}

/** Screens whose background moves, held to 15 % quiet and 25 % beside 40 busy loops (every other to 2 %). */
const moving = new Set(['home', 'focus']);
const movingGoal = busyLoops >= 40 ? 25 : 15;
/** The screens the header's buttons lead to, by the buttons' names. */
const headerButtons: Record<string, string> = {
  home: 'Learning',
  focus: 'Focus',
  spaces: 'Spaces',
};

describeWithSession(
  'the desktop program at rest',
  { extraArgs: ['--seed-demo', '--demo-password', demo.password] },
  (session) => {
    const where = { spaceId: '', resourceId: '' };
    beforeAll(async () => {
      const page = session.driver;
      await page.setViewportSize({ width, height });
      const account = await session.standin.signUp(demo.email, demo.name, demo.password);
      const listed = await session.standin.call(
        'GET',
        `/spaces/user/${account.user.userId}`,
        account.sessionJwt,
      );
      const spaces = (listed.body?.data ?? listed.body) as {
        id: string;
        title: string;
        resources?: { id: string }[];
      }[];
      const first = spaces.find((space) => space.title === 'Learning how to learn') ?? spaces[0]!;
      where.spaceId = first.id;
      where.resourceId = first.resources![0]!.id;
      await page.goto(`${pageOrigin}/login`);
      await page.getByRole('button', { name: 'Continue' }).waitFor();
      await fillSignInForm(page, demo.email, demo.name, demo.password);
      await page.getByText('What to learn next').waitFor();
      await page.evaluate((mark) => {
        (window as unknown as Record<string, boolean>)[mark] = true;
      }, documentMark);
      if (screens.length > 0) await startFloorWindow();
    }, 180000);
    afterAll(() => {
      floorWindow?.kill();
    });

    it.skipIf(screens.length === 0)(
      'costs little more than its floor on each screen',
      { timeout: screens.length * (3 * seconds + 60) * 1000 + 300000 },
      async () => {
        const page = session.driver;
        const rows: string[] = [];
        const met: boolean[] = [];
        const paths = screenPaths(where.spaceId, where.resourceId);
        for (const name of screens) {
          const path = paths[name];
          if (!path)
            throw new Error(
              `no screen named ${name}; the screens are ${Object.keys(paths).join(', ')}`,
            );
          await goInApp(page, path, headerButtons[name]);
          const tab = workspaceTabs[name];
          if (name === 'assistant') {
            await page.getByRole('combobox', { name: 'Add Links' }).click();
            const option = page.getByRole('option', { name: 'Add Links' });
            await option.waitFor();
            // The menu takes clicks once it has grown in.
            await finiteAnimationsEnded(page);
            await option.click();
            const message = page.getByRole('dialog', { name: 'Add Links' }).getByLabel('Message');
            await message.waitFor({ timeout: 30000 });
            await message.click();
          }
          if (tab) {
            const button = page.getByRole('button', { name: tab });
            await button.waitFor({ timeout: 30000 });
            await button.click();
            if (name === 'map')
              await page
                .locator('.react-flow__node.branch-node')
                .first()
                .waitFor({ timeout: 30000 });
          }
          await pause(settle);
          const running = await page.evaluate(
            () => document.getAnimations().filter((a) => a.playState === 'running').length,
          );
          const [cost] = await figures(programProcesses);
          // Hidden: the program's window unmapped, and the floor's shown in its place.
          const program = programPid();
          changeWindows('unmap', program);
          await page.waitForFunction(() => document.visibilityState === 'hidden', undefined);
          changeWindows('map', floorWindow!.pid!);
          await pause(1000);
          const [hidden, floor] = await figures(programProcesses, floorProcesses);
          changeWindows('unmap', floorWindow!.pid!);
          changeWindows('map', program);
          await page.waitForFunction(() => document.visibilityState === 'visible', undefined);
          if (name === 'assistant') await page.press('Escape');
          met.push(
            moving.has(name)
              ? cost!.cpu.all <= movingGoal &&
                  cost!.cpu.UI <= floor!.cpu.UI + 2 &&
                  hidden!.cpu.all <= floor!.cpu.all + 2
              : cost!.cpu.all <= 2,
          );
          rows.push(
            [
              `${name.padEnd(14)} ${shown(cost!)}   (${running} animations running)`,
              `${''.padEnd(14)} hidden ${shown(hidden!)}   floor ${shown(floor!)}`,
            ].join('\n'),
          );
        }
        console.log(
          [
            `the shipped program's CPU at rest, every process of it (web, UI, network), demo account, ${width} × ${height}, ${seconds} s a figure, beside ${busyLoops} busy loops (% of one core; load: the machine's one-minute average; floor: a bare WebKitGTK window on a blank page, shown while the program is hidden):`,
            ...rows,
            ...(met.length > 0
              ? [
                  `goal, home and focus at most ${movingGoal} %, their UI process within 2 points of the floor's and hidden within 2 points of the floor, every other screen at most 2 %: ${met.every(Boolean) ? 'met' : 'missed'}`,
                ]
              : []),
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
            `web process memory on the home page at rest (resident, the page's web process), ${width} × ${height}:`,
            line('home', home),
            line('floor (no background)', floor),
            `goal, growing by at most 10 %: ${growth(home) <= 0.1 ? 'met' : 'missed'}`,
          ].join('\n'),
        );
      },
    );
  },
);
