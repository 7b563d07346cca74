import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { ChromiumDriver, type Driver } from './driver';

/**
 * Saves a picture of the window under QV_E2E_SHOTS, when the run names a
 * folder: the page in Chromium, the whole screen (the desktop window) in WebKit.
 */
export async function shoot(page: Driver, name: string) {
  const folder = process.env.QV_E2E_SHOTS;
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 1500)));
  const path = `${folder}/${page.engine}-${name}.png`;
  if (page instanceof ChromiumDriver) await page.page.screenshot({ path });
  else execFileSync('import', ['-window', 'root', path]);
}
