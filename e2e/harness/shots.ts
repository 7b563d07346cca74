import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { ChromiumDriver, type Driver } from './driver';

/**
 * Saves a picture of the window for a person to look at, only when the run
 * asks for them by naming a folder in `QV_E2E_SHOTS`: the page in Chromium,
 * the whole screen (the desktop window under its X display) in WebKitGTK.
 * Without it nothing is written and nothing waited for.
 */
export async function shot(driver: Driver, name: string): Promise<void> {
  const folder = process.env.QV_E2E_SHOTS;
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  const file = join(folder, `${name}-${driver.engine}.png`);
  // Two frames on: what the page changed last has been painted.
  await driver.evaluate(
    () => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => done()))),
  );
  if (driver instanceof ChromiumDriver) await driver.page.screenshot({ path: file });
  else if (process.env.DISPLAY) execFileSync('import', ['-window', 'root', file]);
}
