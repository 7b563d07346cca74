import type { Locator as PlaywrightLocator, Page, FrameLocator } from 'playwright-core';

/** The engines the end-to-end specs run in: Chromium, and WebKitGTK, which the desktop app ships on. */
export type Engine = 'chromium' | 'webkit';

/** The engine of this run: `QV_E2E_ENGINE` (`npm run e2e:webkit` sets it), Chromium by default. */
export const engine: Engine = process.env.QV_E2E_ENGINE === 'webkit' ? 'webkit' : 'chromium';

export type TextPattern = string | RegExp;

export type Role =
  | 'alert'
  | 'button'
  | 'checkbox'
  | 'combobox'
  | 'dialog'
  | 'heading'
  | 'img'
  | 'link'
  | 'list'
  | 'listitem'
  | 'menu'
  | 'menuitem'
  | 'navigation'
  | 'option'
  | 'progressbar'
  | 'status'
  | 'tab'
  | 'textbox';

export interface TextOptions {
  /** Whole text, case and all; otherwise a case-insensitive part of it. */
  exact?: boolean;
}

export interface RoleOptions extends TextOptions {
  name?: TextPattern;
}

export interface WaitOptions {
  state?: 'visible' | 'hidden' | 'attached';
  timeout?: number;
}

/** Where elements are looked for: the page, a frame of it, or the elements a locator found. */
export interface Scope {
  getByRole(role: Role, options?: RoleOptions): Locator;
  getByLabel(text: TextPattern, options?: TextOptions): Locator;
  getByText(text: TextPattern, options?: TextOptions): Locator;
  getByPlaceholder(text: TextPattern, options?: TextOptions): Locator;
  getByAltText(text: TextPattern, options?: TextOptions): Locator;
  locator(css: string): Locator;
  /** The document inside the frame element that `css` finds. */
  frameLocator(css: string): Scope;
}

/**
 * Elements found again on every use, as Playwright's locators are: each
 * action waits until they are there (and visible, for actions on one).
 */
export interface Locator extends Scope {
  first(): Locator;
  nth(index: number): Locator;
  click(): Promise<void>;
  /** Replaces the field's text by typing `value`. */
  fill(value: string): Promise<void>;
  waitFor(options?: WaitOptions): Promise<void>;
  isVisible(): Promise<boolean>;
  count(): Promise<number>;
  textContent(): Promise<string | null>;
  inputValue(): Promise<string>;
  getAttribute(name: string): Promise<string | null>;
  boundingBox(): Promise<{ x: number; y: number; width: number; height: number } | null>;
  /** Runs `fn` in the page on the first element found. */
  evaluate<R, A = undefined>(fn: (element: Element, arg: A) => R | Promise<R>, arg?: A): Promise<R>;
}

export type MouseStep = { move: { x: number; y: number } } | 'down' | 'up';

export interface FunctionWaitOptions {
  timeout?: number;
  polling?: number;
}

/** The page of one end-to-end session, the same to a spec in every engine. */
export interface Driver extends Scope {
  readonly engine: Engine;
  goto(url: string): Promise<void>;
  url(): Promise<string>;
  reload(): Promise<void>;
  waitForURL(url: string | RegExp, options?: { timeout?: number }): Promise<void>;
  /** Runs `fn` in the page (its source is sent, so it may use only its argument). */
  evaluate<R, A = undefined>(fn: (arg: A) => R | Promise<R>, arg?: A): Promise<R>;
  /** Runs a script's source in the page, outside its content-security policy (a test library). */
  addScript(source: string): Promise<void>;
  waitForFunction<A>(fn: (arg: A) => unknown, arg: A, options?: FunctionWaitOptions): Promise<void>;
  /** Waits until the page has made no new request for half a second. */
  waitForNetworkIdle(options?: { timeout?: number }): Promise<void>;
  setViewportSize(size: { width: number; height: number }): Promise<void>;
  /** A key with modifiers, Playwright's way: "Control+b", "Enter". */
  press(keys: string): Promise<void>;
  /**
   * The real mouse, moved to points of the window (CSS pixels from its top
   * left) and its left button pressed or released there, in order.
   */
  mouse(steps: MouseStep[]): Promise<void>;
  /**
   * Marks the current document; `waitForNewDocument` then waits until the
   * window shows a freshly loaded one (a reload or a navigation).
   */
  markDocument(): Promise<void>;
  waitForNewDocument(options?: { timeout?: number }): Promise<void>;
}

/**
 * Every time-out of the tests is a safety net, never a pause: a wait ends as
 * soon as its state is reached. The runs share the machine with other work
 * (and CI's machine may have two cores), so each limit a test names is
 * stretched by this factor (`QV_E2E_TIME_SCALE`, 3 unless set).
 */
export const timeScale = Math.max(1, Number(process.env.QV_E2E_TIME_SCALE) || 3);

/** A test's time-out (or the default one) stretched for a busy machine. */
export function scaled(timeout?: number): number {
  return Math.round((timeout ?? 10000) * timeScale);
}

export const defaultTimeout = scaled();

/** Polls `probe` until it gives something other than undefined, or fails after the time-out. */
export async function poll<T>(
  what: string,
  probe: () => Promise<T | undefined>,
  timeout?: number,
  interval = 100,
): Promise<T> {
  timeout = scaled(timeout);
  const deadline = Date.now() + timeout;
  let lastError: unknown;
  for (;;) {
    try {
      const value = await probe();
      if (value !== undefined) return value;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() >= deadline) {
      throw new Error(`timed out after ${timeout} ms waiting for ${what}${lastError ? `: ${String(lastError)}` : ''}`);
    }
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}

/** The page-side check behind `waitForNetworkIdle`, in both engines alike. */
export async function waitForQuietPage(driver: Driver, timeout?: number): Promise<void> {
  let last = -1;
  let quietSince = Date.now();
  await poll(
    'the page to stop loading',
    async () => {
      const seen = await driver.evaluate(() =>
        document.readyState === 'complete' ? performance.getEntriesByType('resource').length : -1,
      );
      const now = Date.now();
      if (seen < 0 || seen !== last) {
        last = seen;
        quietSince = now;
        return undefined;
      }
      return now - quietSince >= 500 ? true : undefined;
    },
    timeout,
  );
}

const documentMark = '__qvE2eDocumentMark';

async function markDocument(driver: Driver): Promise<void> {
  await driver.evaluate((name) => {
    (window as unknown as Record<string, boolean>)[name] = true;
  }, documentMark);
}

async function waitForNewDocument(driver: Driver, timeout?: number): Promise<void> {
  await poll(
    'a freshly loaded page',
    async () =>
      (await driver.evaluate(
        (name) => !(name in window) && document.readyState === 'complete',
        documentMark,
      ))
        ? true
        : undefined,
    timeout,
  );
}

/** The shared page-level helpers, for the engines' drivers to build on. */
export const documentMarks = { markDocument, waitForNewDocument };

// Chromium: Playwright's own page and locators.

class ChromiumScope implements Scope {
  constructor(protected readonly inner: Page | PlaywrightLocator | FrameLocator) {}
  getByRole(role: Role, options?: RoleOptions): Locator {
    return new ChromiumLocator(this.inner.getByRole(role, options));
  }
  getByLabel(text: TextPattern, options?: TextOptions): Locator {
    return new ChromiumLocator(this.inner.getByLabel(text, options));
  }
  getByText(text: TextPattern, options?: TextOptions): Locator {
    return new ChromiumLocator(this.inner.getByText(text, options));
  }
  getByPlaceholder(text: TextPattern, options?: TextOptions): Locator {
    return new ChromiumLocator(this.inner.getByPlaceholder(text, options));
  }
  getByAltText(text: TextPattern, options?: TextOptions): Locator {
    return new ChromiumLocator(this.inner.getByAltText(text, options));
  }
  locator(css: string): Locator {
    return new ChromiumLocator(this.inner.locator(css));
  }
  frameLocator(css: string): Scope {
    return new ChromiumScope(this.inner.frameLocator(css));
  }
}

class ChromiumLocator extends ChromiumScope implements Locator {
  constructor(private readonly self: PlaywrightLocator) {
    super(self);
  }
  first(): Locator {
    return new ChromiumLocator(this.self.first());
  }
  nth(index: number): Locator {
    return new ChromiumLocator(this.self.nth(index));
  }
  click() {
    return this.self.click();
  }
  fill(value: string) {
    return this.self.fill(value);
  }
  waitFor(options?: WaitOptions) {
    return this.self.waitFor({ ...options, timeout: scaled(options?.timeout) });
  }
  isVisible() {
    return this.self.isVisible();
  }
  count() {
    return this.self.count();
  }
  textContent() {
    return this.self.textContent();
  }
  inputValue() {
    return this.self.inputValue();
  }
  getAttribute(name: string) {
    return this.self.getAttribute(name);
  }
  boundingBox() {
    return this.self.boundingBox();
  }
  evaluate<R, A = undefined>(fn: (element: Element, arg: A) => R | Promise<R>, arg?: A): Promise<R> {
    return this.self.evaluate(fn as (element: Element, arg: unknown) => R, arg) as Promise<R>;
  }
}

export class ChromiumDriver extends ChromiumScope implements Driver {
  readonly engine = 'chromium' as const;
  constructor(readonly page: Page) {
    super(page);
  }
  async goto(url: string) {
    await this.page.goto(url);
  }
  async url() {
    return this.page.url();
  }
  async reload() {
    await this.page.reload();
  }
  async waitForURL(url: string | RegExp, options?: { timeout?: number }) {
    await this.page.waitForURL(url, { timeout: scaled(options?.timeout) });
  }
  evaluate<R, A = undefined>(fn: (arg: A) => R | Promise<R>, arg?: A): Promise<R> {
    return this.page.evaluate(fn as (arg: unknown) => R, arg) as Promise<R>;
  }
  async addScript(source: string) {
    await this.page.evaluate(source);
  }
  async waitForFunction<A>(fn: (arg: A) => unknown, arg: A, options?: FunctionWaitOptions) {
    await this.page.waitForFunction(fn as (arg: unknown) => unknown, arg, {
      timeout: scaled(options?.timeout),
      polling: options?.polling ?? 100,
    });
  }
  async waitForNetworkIdle(options?: { timeout?: number }) {
    await this.page.waitForLoadState('networkidle', { timeout: scaled(options?.timeout) });
  }
  setViewportSize(size: { width: number; height: number }) {
    return this.page.setViewportSize(size);
  }
  press(keys: string) {
    return this.page.keyboard.press(keys);
  }
  async mouse(steps: MouseStep[]) {
    for (const step of steps) {
      if (step === 'down') await this.page.mouse.down();
      else if (step === 'up') await this.page.mouse.up();
      else await this.page.mouse.move(step.move.x, step.move.y, { steps: 4 });
    }
  }
  markDocument() {
    return documentMarks.markDocument(this);
  }
  waitForNewDocument(options?: { timeout?: number }) {
    return documentMarks.waitForNewDocument(this, options?.timeout);
  }
}
