import { beforeEach, expect, it } from 'vitest';
import { accessibilityViolations } from './harness/axe';
import { describeWithSession } from './harness/describeWithSession';
import type { Driver } from './harness/driver';

/**
 * The page the harness's accessibility scan is shown here: white words on a
 * dark toast over a dark page, readable once the toast has faded in, and not
 * while it is on its way (at 0.3 opacity the words stand at about 2.7:1). The
 * fade holds at 0.3 for most of its run, so a scan that does not wait for it
 * judges it half-way.
 */
const fixture = `
  <style>
    body { background: #1a1625; color: #fff; font: 16px sans-serif; margin: 0; }
    @keyframes toast-in { from { opacity: 0.3; } 90% { opacity: 0.3; } to { opacity: 1; } }
    @keyframes star-stretch { from { transform: translateX(0); } to { transform: translateX(40px); } }
    @keyframes spin { to { transform: rotate(360deg); } }
    .toast { position: fixed; top: 16px; right: 16px; padding: 8px 16px; background: #2a2438; }
    .toast.arriving { animation: toast-in 1.5s linear; }
    .star { width: 4px; height: 4px; background: #fff; animation: star-stretch 0.3s linear; }
    .spinner { width: 20px; height: 20px; border: 2px solid #fff; animation: spin 1s linear infinite; }
  </style>
  <main><h1>Saved things</h1><p>Nothing moves here.</p></main>
`;

/** The toast as the page's toast host draws it: a moving box around its message. */
const toastMarkup = '<div class="toast arriving"><div role="status" aria-live="polite">Space saved!</div></div>';

async function showFixture(page: Driver) {
  await page.evaluate((html) => {
    // The window shows an inert file of the app's origin: it becomes a page of its own.
    document.documentElement.lang = 'en';
    document.title = 'Saved things';
    document.body.innerHTML = html;
  }, fixture);
}

describeWithSession('the accessibility scan judges the page at rest', {}, (session) => {
  beforeEach(async () => {
    await session.leavePage();
    await showFixture(session.driver);
    // The scanner is loaded and the still page passes.
    expect(await accessibilityViolations(session.driver)).toEqual([]);
  });

  it.each([
    {
      // The toast host renders a toast before it animates it: it starts
      // moving only as the scan begins.
      case: 'a toast that arrives just as the scan begins',
      arrange: () =>
        session.driver.evaluate((markup) => {
          const axe = (window as unknown as { axe: { run: (...args: unknown[]) => Promise<unknown> } }).axe;
          const run = axe.run;
          axe.run = (...args) => {
            axe.run = run;
            document.body.insertAdjacentHTML('beforeend', markup);
            return run.apply(axe, args);
          };
        }, toastMarkup),
    },
    {
      // A dialog hides the page under it, toasts and all, from assistive
      // technology; the toast still fades in where everyone sees it.
      case: 'a toast fading in under an open dialog',
      arrange: () =>
        session.driver.evaluate((markup) => {
          const main = document.querySelector('main')!;
          main.setAttribute('aria-hidden', 'true');
          main.insertAdjacentHTML('beforeend', markup);
          document.body.insertAdjacentHTML(
            'beforeend',
            '<div role="dialog" aria-modal="true" aria-label="Rename"><p>Rename the space</p></div>',
          );
        }, toastMarkup),
    },
  ])('$case is judged once it has faded in', async ({ arrange }) => {
    const page = session.driver;
    await arrange();
    expect(await accessibilityViolations(page)).toEqual([]);
    // The toast was there to be judged, and is at rest now.
    expect(await page.evaluate(() => document.querySelector('.toast')?.getAnimations().length ?? -1)).toBe(0);
  });

  it('is not held up by the hidden background, which moves on without end', async () => {
    const page = session.driver;
    await page.evaluate(() => {
      const layer = document.createElement('div');
      layer.setAttribute('aria-hidden', 'true');
      layer.innerHTML = '<div class="spinner"></div><div class="star"></div>';
      document.body.prepend(layer);
      // Each stretch of a star's way is one finite animation, the next one
      // starting as the last ends.
      const star = layer.querySelector('.star')!;
      star.addEventListener('animationend', () => {
        star.classList.remove('star');
        void (star as HTMLElement).offsetWidth;
        star.classList.add('star');
      });
    });
    expect(await accessibilityViolations(page)).toEqual([]);
    expect(await page.evaluate(() => document.querySelector('[aria-hidden="true"] div')?.getAnimations().length)).toBe(1);
  });
});
