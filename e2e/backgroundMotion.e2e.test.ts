import { expect, it } from 'vitest';
import { describeWithSession } from './harness/describeWithSession';
import { poll, type Driver } from './harness/driver';
import { pageOrigin } from './harness/paths';
import { fillSignInForm } from './harness/signInForm';

const password = 'long enough secret';

/**
 * Where the background stands now: the mascots' places, the star field's
 * pixels (drawn on its canvas where the page is painted in software) and
 * the stars' places (moved by the compositor where a graphics processor
 * draws the page).
 */
const motionSignature = (page: Driver) =>
  page.evaluate(() => {
    const canvas = document.querySelector<HTMLCanvasElement>('canvas.space-canvas');
    const pixels = canvas?.toDataURL() ?? '';
    let hash = 0;
    for (let i = 0; i < pixels.length; i++) hash = (hash * 31 + pixels.charCodeAt(i)) | 0;
    const places = (selector: string) =>
      Array.from(document.querySelectorAll(selector), (element) => getComputedStyle(element).transform).join(';');
    return [hash, places('.floating-agent'), places('.space-star')].join('|');
  });

/** Tells the page it is hidden or shown, as the engine does when the window is minimised or covered. */
const setPageHidden = (page: Driver, hidden: boolean) =>
  page.evaluate((hide) => {
    Object.defineProperty(document, 'visibilityState', {
      configurable: true,
      get: () => (hide ? 'hidden' : 'visible'),
    });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);

describeWithSession('the background of the home page', {}, (session) => {
  it('stops moving while the page is hidden and goes on when it is shown', async () => {
    const page = session.driver;
    await page.setViewportSize({ width: 1400, height: 900 });
    await session.standin.signUp('stargazer@example.test', 'Stargazer', password);
    await page.goto(`${pageOrigin}/login`);
    await page.getByRole('button', { name: 'Continue' }).waitFor();
    await fillSignInForm(page, 'stargazer@example.test', 'Stargazer', password);
    await page.getByText('Ready to Learn? Pick Your Favorites!').waitFor();
    await page.locator('.floating-agents-canvas.is-ready').waitFor({ state: 'attached' });
    const pace = await page.evaluate(() => document.documentElement.dataset.motionPace ?? '');
    expect(['steps', 'display']).toContain(pace);

    // Shown, it moves.
    const first = await motionSignature(page);
    await poll('the background moving', async () => ((await motionSignature(page)) !== first ? true : undefined));

    // Hidden, nothing moves: not over several of its steps (a window in
    // which a moving background changes many times over).
    await setPageHidden(page, true);
    const held = await motionSignature(page);
    const running = await page.evaluate(
      () =>
        Array.from(document.querySelectorAll('.space-canvas-container, .floating-agents-canvas'))
          .flatMap((layer) => layer.getAnimations({ subtree: true }))
          .filter((animation) => animation.playState === 'running').length,
    );
    expect(running).toBe(0);
    // The window is counted in the page's own frames, so a slow machine
    // watches as many of the background's steps as a fast one.
    await page.evaluate(
      () =>
        new Promise<void>((resolve) => {
          let left = 90;
          const frame = () => (--left <= 0 ? resolve() : requestAnimationFrame(frame));
          requestAnimationFrame(frame);
        }),
    );
    expect(await motionSignature(page)).toBe(held);

    // Shown again, it goes on.
    await setPageHidden(page, false);
    await poll('the background moving again', async () =>
      (await motionSignature(page)) !== held ? true : undefined,
    );
    session.assertNoOutsideTraffic();
  });
});
