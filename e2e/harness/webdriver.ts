import {
  defaultTimeout,
  documentMarks,
  poll,
  waitForQuietPage,
  type Driver,
  type FunctionWaitOptions,
  type Locator,
  type MouseStep,
  type Role,
  type RoleOptions,
  type Scope,
  type TextOptions,
  type TextPattern,
  type WaitOptions,
} from './driver';
import { elementIsVisible, findElements, type QueryStep, type WirePattern } from './pageQuery';

/** The key under which the W3C WebDriver protocol hands out element references. */
const elementKey = 'element-6066-11e4-a52e-4f735466cecf';

type ElementReference = { [elementKey]: string };

/** Keys of the WebDriver protocol, by Playwright's names for them. */
const keyCodes: Record<string, string> = {
  Control: '\uE009',
  Shift: '\uE008',
  Alt: '\uE00A',
  Meta: '\uE03D',
  Enter: '\uE007',
  Escape: '\uE00C',
  Tab: '\uE004',
  Backspace: '\uE003',
  ArrowDown: '\uE015',
  ArrowUp: '\uE013',
  ArrowLeft: '\uE012',
  ArrowRight: '\uE014',
  End: '\uE010',
  Home: '\uE011',
};

function wirePattern(pattern: TextPattern): WirePattern {
  return typeof pattern === 'string' ? { text: pattern } : { source: pattern.source, flags: pattern.flags };
}

/** A thin client of one WebDriver session. */
export class WebDriverSession {
  constructor(
    private readonly base: string,
    readonly id: string,
  ) {}

  static async create(driverOrigin: string, capabilities: Record<string, unknown>): Promise<WebDriverSession> {
    const answer = await WebDriverSession.send<{ sessionId: string }>(`${driverOrigin}/session`, 'POST', {
      capabilities: { alwaysMatch: capabilities },
    });
    return new WebDriverSession(`${driverOrigin}/session/${answer.sessionId}`, answer.sessionId);
  }

  private static async send<T>(url: string, method: string, body?: unknown): Promise<T> {
    const response = await fetch(url, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: method === 'GET' ? undefined : JSON.stringify(body ?? {}),
    });
    const answer = (await response.json()) as { value: T & { error?: string; message?: string } };
    if (!response.ok) {
      throw new Error(`WebDriver ${method} ${url}: ${answer.value?.error ?? response.status} ${answer.value?.message ?? ''}`);
    }
    return answer.value;
  }

  command<T>(method: 'GET' | 'POST' | 'DELETE', path: string, body?: unknown): Promise<T> {
    return WebDriverSession.send<T>(`${this.base}${path}`, method, body);
  }

  async end(): Promise<void> {
    await this.command('DELETE', '');
  }
}

/** Where a locator starts: the frames to enter from the top document, in order, then the steps in the last. */
interface Path {
  frames: QueryStep[][];
  steps: QueryStep[];
}

const findSource = findElements.toString();
const visibleSource = elementIsVisible.toString();

class WebKitScope implements Scope {
  /** `owner` is null for the driver itself, the scope of the whole page. */
  constructor(
    private readonly owner: WebKitDriver | null,
    protected readonly path: Path,
  ) {}
  protected get driver(): WebKitDriver {
    return this.owner ?? (this as unknown as WebKitDriver);
  }
  protected with(step: QueryStep): Locator {
    return new WebKitLocator(this.driver, { frames: this.path.frames, steps: [...this.path.steps, step] });
  }
  getByRole(role: Role, options: RoleOptions = {}): Locator {
    return this.with({
      kind: 'role',
      role,
      name: options.name === undefined ? undefined : wirePattern(options.name),
      exact: options.exact,
    });
  }
  getByLabel(text: TextPattern, options: TextOptions = {}): Locator {
    return this.with({ kind: 'label', text: wirePattern(text), exact: options.exact });
  }
  getByText(text: TextPattern, options: TextOptions = {}): Locator {
    return this.with({ kind: 'text', text: wirePattern(text), exact: options.exact });
  }
  getByPlaceholder(text: TextPattern, options: TextOptions = {}): Locator {
    return this.with({ kind: 'placeholder', text: wirePattern(text), exact: options.exact });
  }
  getByAltText(text: TextPattern, options: TextOptions = {}): Locator {
    return this.with({ kind: 'alt', text: wirePattern(text), exact: options.exact });
  }
  locator(css: string): Locator {
    return this.with({ kind: 'css', css });
  }
  frameLocator(css: string): Scope {
    return new WebKitScope(this.driver, {
      frames: [...this.path.frames, [...this.path.steps, { kind: 'css', css }, { kind: 'nth', index: 0 }]],
      steps: [],
    });
  }
}

class WebKitLocator extends WebKitScope implements Locator {
  first(): Locator {
    return this.with({ kind: 'nth', index: 0 });
  }
  nth(index: number): Locator {
    return this.with({ kind: 'nth', index });
  }

  /** The elements found now, each with whether it is visible, in the frame the locator names. */
  private async resolve(): Promise<Array<{ element: ElementReference; visible: boolean }>> {
    return this.driver.inFrames(this.path.frames, () =>
      this.driver.script<Array<{ element: ElementReference; visible: boolean }>>(
        `const find = ${findSource}; const visible = ${visibleSource};
         return find(arguments[0], null).map((element) => ({ element, visible: visible(element) }));`,
        [this.path.steps],
      ),
    );
  }

  /** Waits for the one element to act on: the first found, visible. */
  private async target(timeout?: number): Promise<ElementReference> {
    return poll(
      `a visible element for ${JSON.stringify(this.path)}`,
      async () => {
        const found = await this.resolve();
        return found[0]?.visible ? found[0].element : undefined;
      },
      timeout,
    );
  }

  /** Acts on the element, finding it again when the page replaced it meanwhile. */
  private async onElement<T>(action: (id: string) => Promise<T>): Promise<T> {
    const deadline = Date.now() + defaultTimeout;
    for (;;) {
      const element = await this.target();
      try {
        return await this.driver.inFrames(this.path.frames, () => action(element[elementKey]));
      } catch (error) {
        if (!/stale element/.test(String(error)) || Date.now() > deadline) throw error;
      }
    }
  }

  /**
   * Clicks once nothing lies over the element, as Playwright waits for a
   * click to be possible: the driver refuses a click that would land on a
   * closing menu's backdrop or a pane still settling ("intercepted").
   */
  async click() {
    const deadline = Date.now() + defaultTimeout;
    for (;;) {
      try {
        await this.onElement(async (id) => {
          await this.standingStill(id);
          await this.driver.session.command('POST', `/element/${id}/click`);
        });
        return;
      } catch (error) {
        if (!/click intercepted/.test(String(error)) || Date.now() > deadline) throw error;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }
  }

  /**
   * Waits until the element stands where it stood a moment before, as
   * Playwright waits for a stable element: an item of a menu still growing
   * in moves, and a click aimed at it would land on its neighbour.
   */
  private async standingStill(id: string) {
    let before = '';
    await poll(
      'the element to stand still',
      async () => {
        const rect = JSON.stringify(
          await this.driver.session.command<{ x: number; y: number; width: number; height: number }>(
            'GET',
            `/element/${id}/rect`,
          ),
        );
        const still = rect === before;
        before = rect;
        return still ? true : undefined;
      },
      undefined,
      50,
    );
  }

  async fill(value: string) {
    await this.onElement(async (id) => {
      const current = await this.driver.session.command<string | null>('GET', `/element/${id}/property/value`);
      await this.driver.session.command('POST', `/element/${id}/click`);
      // Typed keys, so a controlled field sees every change as a user's.
      // The clearing keys go alone: WebKit keeps Control held for the rest
      // of one command, so the value typed behind them would be lost.
      if (current) {
        await this.driver.session.command('POST', `/element/${id}/value`, {
          text: `${keyCodes.Control}a\uE000${keyCodes.Backspace}`,
        });
      }
      await this.driver.session.command('POST', `/element/${id}/value`, { text: value });
    });
  }

  async waitFor(options: WaitOptions = {}) {
    const state = options.state ?? 'visible';
    try {
      await poll(
        `${JSON.stringify(this.path)} to be ${state}`,
        async () => {
          const found = await this.resolve();
          const ok =
            state === 'attached'
              ? found.length > 0
              : state === 'visible'
                ? found[0]?.visible === true
                : found.every((entry) => !entry.visible);
          return ok ? true : undefined;
        },
        options.timeout,
      );
    } catch (error) {
      // Say what the window showed instead: the run's only record of it.
      const shown = await this.driver
        .script<string>('return document.body ? document.body.innerText : "";', [])
        .then((text) => text.replace(/\s+/g, ' ').slice(0, 1500))
        .catch((reason: unknown) => `(the page could not be read: ${String(reason)})`);
      throw new Error(`${String(error instanceof Error ? error.message : error)}\nthe page showed: ${shown}`);
    }
  }

  async isVisible() {
    return (await this.resolve())[0]?.visible === true;
  }

  async count() {
    return (await this.resolve()).length;
  }

  private async attached(): Promise<ElementReference> {
    return poll(
      `an element for ${JSON.stringify(this.path)}`,
      async () => (await this.resolve())[0]?.element,
    );
  }

  async evaluate<R, A = undefined>(fn: (element: Element, arg: A) => R | Promise<R>, arg?: A): Promise<R> {
    const element = await this.attached();
    return this.driver.inFrames(this.path.frames, () =>
      this.driver.script<R>(`return (${fn.toString()})(arguments[0], arguments[1]);`, [element, arg ?? null]),
    );
  }

  textContent() {
    return this.evaluate((element) => element.textContent);
  }

  inputValue() {
    return this.evaluate((element) => (element as HTMLInputElement).value);
  }

  getAttribute(name: string) {
    return this.evaluate((element, attribute) => element.getAttribute(attribute), name);
  }

  async boundingBox() {
    const found = await this.resolve();
    if (!found[0]) return null;
    const id = found[0].element[elementKey];
    return this.driver.inFrames(this.path.frames, () =>
      this.driver.session.command<{ x: number; y: number; width: number; height: number }>('GET', `/element/${id}/rect`),
    );
  }
}

/** The desktop app's window, driven through WebKitWebDriver. */
export class WebKitDriver extends WebKitScope implements Driver {
  readonly engine = 'webkit' as const;

  constructor(readonly session: WebDriverSession) {
    super(null, { frames: [], steps: [] });
  }

  script<T>(body: string, args: unknown[]): Promise<T> {
    return this.session.command<T>('POST', '/execute/sync', { script: body, args });
  }

  /** Runs `work` inside the frames named (each found from the one before), then returns to the top document. */
  async inFrames<T>(frames: QueryStep[][], work: () => Promise<T>): Promise<T> {
    if (frames.length === 0) return work();
    try {
      for (const steps of frames) {
        const [frame] = await this.script<ElementReference[]>(
          `const find = ${findSource}; return find(arguments[0], null);`,
          [steps],
        );
        if (!frame) throw new Error(`no frame for ${JSON.stringify(steps)}`);
        await this.session.command('POST', '/frame', { id: frame });
      }
      return await work();
    } finally {
      await this.session.command('POST', '/frame', { id: null });
    }
  }

  async goto(url: string) {
    await this.session.command('POST', '/url', { url });
  }

  url() {
    return this.session.command<string>('GET', '/url');
  }

  async reload() {
    await this.session.command('POST', '/refresh');
  }

  async waitForURL(url: string | RegExp, options: { timeout?: number } = {}) {
    await poll(
      `the address ${String(url)}`,
      async () => {
        const now = await this.url();
        return (typeof url === 'string' ? now === url : url.test(now)) ? true : undefined;
      },
      options.timeout,
    );
  }

  async evaluate<R, A = undefined>(fn: (arg: A) => R | Promise<R>, arg?: A): Promise<R> {
    const answer = await this.session.command<{ value?: R; error?: string }>('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];
        Promise.resolve()
          .then(() => (${fn.toString()})(arguments[0]))
          .then((value) => done({ value: value === undefined ? null : value }),
                (error) => done({ error: String((error && error.stack) || error) }));`,
      args: [arg ?? null],
    });
    if (answer.error !== undefined) throw new Error(`page script failed: ${answer.error}`);
    return answer.value as R;
  }

  async addScript(source: string) {
    await this.script(`${source}\n;return null;`, []);
  }

  async waitForFunction<A>(fn: (arg: A) => unknown, arg: A, options: FunctionWaitOptions = {}) {
    await poll(
      'a page condition',
      async () => ((await this.evaluate(fn, arg)) ? true : undefined),
      options.timeout,
      options.polling ?? 100,
    );
  }

  waitForNetworkIdle(options: { timeout?: number } = {}) {
    return waitForQuietPage(this, options.timeout);
  }

  async setViewportSize(size: { width: number; height: number }) {
    // The window has no frame under the test display, so its size is the page's.
    await this.session.command('POST', '/window/rect', size);
    await poll('the new window size', async () =>
      (await this.evaluate(([w, h]) => innerWidth === w && innerHeight === h, [size.width, size.height]))
        ? true
        : undefined,
    );
  }

  async press(keys: string) {
    const codes = keys.split('+').map((key) => keyCodes[key] ?? key);
    const actions = [
      ...codes.map((value) => ({ type: 'keyDown', value })),
      ...codes.reverse().map((value) => ({ type: 'keyUp', value })),
    ];
    await this.session.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    await this.session.command('DELETE', '/actions');
  }

  async mouse(steps: MouseStep[]) {
    const actions = steps.map((step) =>
      step === 'down'
        ? { type: 'pointerDown', button: 0 }
        : step === 'up'
          ? { type: 'pointerUp', button: 0 }
          : { type: 'pointerMove', origin: 'viewport', x: Math.round(step.move.x), y: Math.round(step.move.y), duration: 100 },
    );
    await this.session.command('POST', '/actions', {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }],
    });
    await this.session.command('DELETE', '/actions');
  }

  markDocument() {
    return documentMarks.markDocument(this);
  }

  waitForNewDocument(options: { timeout?: number } = {}) {
    return documentMarks.waitForNewDocument(this, options.timeout);
  }
}
