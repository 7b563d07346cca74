import { poll, type Driver } from './driver';

const noted = '__qvE2eToasts';

interface Noted {
  seen: string[];
  /** The toasts already shown when the watch began: not the ones it waits for. */
  before: WeakSet<Element>;
}

/**
 * Notes the text of every toast the page shows from now on (until the next
 * page load), so that a toast which comes and goes on its own time between
 * two looks of a busy run still counts. Called again, it starts over: what
 * was noted, and the toasts shown at that moment, no longer count.
 */
export async function watchToasts(driver: Driver): Promise<void> {
  await driver.evaluate((name) => {
    const store = window as unknown as Record<string, Noted | undefined>;
    const toasts = () => Array.from(document.querySelectorAll('[data-rht-toaster] [role="status"]'));
    const existing = store[name];
    if (existing) {
      existing.seen.length = 0;
      existing.before = new WeakSet(toasts());
      return;
    }
    const watch: Noted = { seen: [], before: new WeakSet(toasts()) };
    store[name] = watch;
    const look = () =>
      toasts().forEach((toast) => {
        const text = toast.textContent?.trim();
        if (text && !watch.before.has(toast) && !watch.seen.includes(text)) watch.seen.push(text);
      });
    new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true });
  }, noted);
}

/**
 * Waits until the page has shown a toast with exactly `text` since the last
 * `watchToasts`; on a page loaded since then (nothing noted), until one shows.
 */
export async function toastShown(driver: Driver, text: string, timeout?: number): Promise<void> {
  await poll(
    `the toast "${text}"`,
    async () =>
      (await driver.evaluate(
        ({ name, text }) => {
          const watch = (window as unknown as Record<string, Noted | undefined>)[name];
          if (watch) return watch.seen.includes(text);
          return Array.from(document.querySelectorAll('[data-rht-toaster] [role="status"]')).some(
            (toast) => toast.textContent?.trim() === text,
          );
        },
        { name: noted, text },
      ))
        ? true
        : undefined,
    timeout,
  );
}
