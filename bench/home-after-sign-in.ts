/**
 * How soon the home shows its rows after "Continue" on the sign-in screen,
 * beside how soon the sign-in screen itself first shows its form: the
 * served production build, headless Chromium, the stand-in back end, a
 * returning user with twelve resources. Each round signs out, empties the
 * browser's cache, opens /login afresh and signs in; each figure is the
 * median of the rounds.
 * Needs the served build (npm run build, then the native build) and the
 * page's fixed port free:
 *
 *   npx vite-node bench/home-after-sign-in.ts [rounds]
 */
import { startChromiumSession } from '../e2e/harness/session';
import { pageOrigin } from '../e2e/harness/paths';
import { median, signUpReturningUser } from './returningUser';

const rounds = Number(process.argv[2] ?? 10);
const email = 'bench-home@example.test';
const password = 'long enough secret';

declare global {
  interface Window {
    benchClickAt?: number;
    benchRowsAt?: Promise<number>;
  }
}

const session = await startChromiumSession();
try {
  await signUpReturningUser(session, email, password);

  const page = session.browser.page;
  await page.setViewportSize({ width: 1400, height: 900 });
  // Every round starts with an empty cache, as the first sign-in after the app is installed does.
  const devtools = await page.context().newCDPSession(page);
  const signInPaints: number[] = [];
  const homeRows: number[] = [];
  for (let round = 0; round < rounds; round++) {
    await session.leavePage({ signOut: true });
    await devtools.send('Network.clearBrowserCache');
    await page.goto(`${pageOrigin}/login`, { waitUntil: 'commit' });
    // From the start of the navigation to the first frame that shows the form.
    signInPaints.push(
      await page.evaluate(
        () =>
          new Promise<number>((resolve) => {
            const check = () => {
              const button = Array.from(document.querySelectorAll('button')).find(
                (candidate) => candidate.textContent?.trim() === 'Continue',
              );
              if (button) requestAnimationFrame(() => resolve(performance.now()));
              else requestAnimationFrame(check);
            };
            check();
          }),
      ),
    );
    await page.getByLabel('Email').fill(email);
    await page.getByLabel('Password').fill(password);
    await page.evaluate(() => {
      document.addEventListener(
        'click',
        (event) => {
          if ((event.target as Element).closest('button')?.textContent?.trim() === 'Continue')
            window.benchClickAt ??= performance.now();
        },
        true,
      );
      window.benchRowsAt = new Promise<number>((resolve) => {
        const check = () => {
          if (document.querySelectorAll('.learning-item').length >= 10)
            requestAnimationFrame(() => resolve(performance.now()));
          else requestAnimationFrame(check);
        };
        check();
      });
    });
    await page.getByRole('button', { name: 'Continue' }).click();
    const { clickAt, rowsAt } = await page.evaluate(async () => ({
      rowsAt: await window.benchRowsAt!,
      clickAt: window.benchClickAt!,
    }));
    homeRows.push(rowsAt - clickAt);
  }
  session.assertNoOutsideTraffic();

  const ms = (value: number) => `${value.toFixed(0)} ms`;
  console.log(`rounds: ${rounds}`);
  console.log(`"Continue" → the home's ten rows shown: ${ms(median(homeRows))} (median)`);
  console.log(
    `the sign-in page's own first paint (navigation → form shown): ${ms(median(signInPaints))} (median)`,
  );
  console.log(`  each round, home: ${homeRows.map(ms).join(', ')}`);
  console.log(`  each round, sign-in page: ${signInPaints.map(ms).join(', ')}`);
} finally {
  await session.close();
}
