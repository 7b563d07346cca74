import { poll, type Driver } from './driver';

const noted = '__qvE2eToasts';

/**
 * Notes the text of every toast the page shows from now on (until the next
 * page load), so that a toast which comes and goes on its own time between
 * two looks of a busy run still counts. Calling it again keeps what was noted.
 */
export async function watchToasts(driver: Driver): Promise<void> {
  await driver.evaluate((name) => {
    const store = window as unknown as Record<string, string[] | undefined>;
    if (store[name]) return;
    const seen: string[] = [];
    store[name] = seen;
    const look = () =>
      document.querySelectorAll('[data-rht-toaster] [role="status"]').forEach((toast) => {
        const text = toast.textContent?.trim();
        if (text && !seen.includes(text)) seen.push(text);
      });
    look();
    new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true });
  }, noted);
}

/**
 * Waits until the page has shown a toast with exactly `text` since
 * `watchToasts`, or shows one now (a page loaded since notes nothing).
 */
export async function toastShown(driver: Driver, text: string, timeout?: number): Promise<void> {
  await poll(
    `the toast "${text}"`,
    async () =>
      (await driver.evaluate(
        ({ name, text }) => {
          const seen = (window as unknown as Record<string, string[] | undefined>)[name] ?? [];
          const shown = Array.from(document.querySelectorAll('[data-rht-toaster] [role="status"]')).some(
            (toast) => toast.textContent?.trim() === text,
          );
          return shown || seen.includes(text);
        },
        { name: noted, text },
      ))
        ? true
        : undefined,
    timeout,
  );
}
