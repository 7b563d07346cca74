import { poll, type Driver } from './driver';

interface NotingWindow {
  /** The CSS animations and transitions that started since `startNoting`. */
  qvMotionNoted?: Array<AnimationEvent | TransitionEvent>;
  qvMotionNote?: (event: Event) => void;
}

/**
 * Runs in the page (self-contained, so that it can be sent there): the
 * finite animations and transitions that a check waits for and that run now
 * or, given a time of the document's timeline, started since, together with
 * those that `startNoting` saw start (and it stops noting).
 *
 * One counts unless it moves a layer hidden from assistive technology, as
 * the page's background is, which goes on in stretches of its own without
 * end; but a toast, a dialog, a popover or a backdrop always counts: a modal
 * hides the page under it (and the toasts in it) the same way, and a
 * backdrop hides itself.
 */
function movingSince(since?: number): string[] {
  const overlay =
    '[role="status"], [role="alert"], [role="dialog"], [role="alertdialog"], .MuiBackdrop-root, .MuiModal-root, .MuiSnackbar-root';
  const counts = (target: Element | null | undefined) =>
    !!target &&
    (target.closest('[aria-hidden="true"]') === null ||
      target.closest(overlay) !== null ||
      // A toast's moving box holds its message.
      target.querySelector(':scope > [role="status"], :scope > [role="alert"]') !== null);
  const finite = (animation: Animation | undefined) => animation?.effect?.getTiming().iterations !== Infinity;
  const named = (kind: string, target: Element) =>
    `${kind} on ${target.tagName.toLowerCase()}${target.className ? `.${String(target.className)}` : ''}`;
  const kindOf = (animation: Animation) =>
    (animation as CSSAnimation).animationName ?? (animation as CSSTransition).transitionProperty ?? 'animation';

  const found = document
    .getAnimations()
    .filter((animation) => {
      const target = (animation.effect as KeyframeEffect | null)?.target;
      if (!finite(animation) || !counts(target)) return false;
      if (animation.playState === 'running') return true;
      return typeof since === 'number' && animation.startTime !== null && Number(animation.startTime) >= since;
    })
    .map((animation) => named(kindOf(animation), (animation.effect as KeyframeEffect).target!));

  const noting = window as unknown as NotingWindow;
  for (const event of noting.qvMotionNoted ?? []) {
    const target = event.target;
    if (!(target instanceof Element) || !counts(target)) continue;
    const kind = 'animationName' in event ? event.animationName : event.propertyName;
    const animation = target.getAnimations().find((candidate) => kindOf(candidate) === kind);
    if (finite(animation)) found.push(named(`${event.type} ${kind}`, target));
  }
  if (noting.qvMotionNote) {
    document.removeEventListener('animationstart', noting.qvMotionNote, true);
    document.removeEventListener('transitionrun', noting.qvMotionNote, true);
  }
  delete noting.qvMotionNoted;
  return found;
}

/** Runs in the page: notes every CSS animation and transition that starts from now on; answers the timeline's time. */
function startNoting(): number {
  const noting = window as unknown as NotingWindow;
  noting.qvMotionNoted = [];
  noting.qvMotionNote ??= (event) =>
    noting.qvMotionNoted?.push(event as AnimationEvent | TransitionEvent);
  document.addEventListener('animationstart', noting.qvMotionNote, true);
  document.addEventListener('transitionrun', noting.qvMotionNote, true);
  return Number(document.timeline.currentTime ?? 0);
}

/** Whether nothing that counts moves now: `movingSince` wrapped whole, for a wait in the page. */
// eslint-disable-next-line @typescript-eslint/no-implied-eval
const nothingMoving = new Function(`return (${movingSince.toString()})().length === 0;`) as () => boolean;

/**
 * Until no finite animation or transition that counts (a menu growing, a
 * toast arriving or leaving, a dialog or its backdrop fading) is running.
 */
export async function finiteAnimationsEnded(driver: Driver) {
  await driver.waitForFunction(nothingMoving, undefined);
}

/**
 * Runs `check` once the page stands still: after its finite animations have
 * ended, and again for as long as one started while it ran (a toast that
 * arrived just as it began), so that it judges the page at rest. A page that
 * never settles is judged as it stood on the last of `attempts`.
 */
export async function whenStill<T>(driver: Driver, check: () => Promise<T>, attempts = 5): Promise<T> {
  for (let attempt = 1; ; attempt++) {
    await finiteAnimationsEnded(driver);
    const since = await driver.evaluate(startNoting);
    const result = await check();
    const moved = await driver.evaluate(movingSince, since);
    if (moved.length === 0 || attempt >= attempts) return result;
  }
}

/**
 * Runs in the page: whether nothing moves the elements `selector` finds: no
 * finite animation or transition runs on one of them, inside one, or on an
 * element around one (a toast's box slides, a pane widens, a menu grows).
 */
function standsStill(selector: string): boolean {
  const finite = (animation: Animation) => animation.effect?.getTiming().iterations !== Infinity;
  return Array.from(document.querySelectorAll(selector)).every((element) => {
    const moving = element.getAnimations({ subtree: true });
    for (let around = element.parentElement; around; around = around.parentElement)
      moving.push(...around.getAnimations());
    return moving.every((animation) => animation.playState !== 'running' || !finite(animation));
  });
}

/**
 * Until the elements `selector` finds stand still (see `standsStill`): a
 * check of a position, a size or an overlap waits for this first, so it
 * measures where an element comes to rest, not where it passes by.
 */
export async function motionEnded(driver: Driver, selector: string) {
  await driver.waitForFunction(standsStill, selector);
}

/**
 * Runs `measure` in the page at a moment when the elements `selector` finds
 * stand still, asking both in one go, so that a position, a size or an
 * overlap is judged where the elements rest, never on their way (a toast
 * sliding in, a pane widening). `measure` must be self-contained, as for
 * `evaluate`.
 */
export async function measureAtRest<R, A = undefined>(
  driver: Driver,
  selector: string,
  measure: (arg: A) => R,
  arg?: A,
): Promise<R> {
  // eslint-disable-next-line @typescript-eslint/no-implied-eval
  const atRest = new Function(
    'input',
    `return (${standsStill.toString()})(input.selector) ? { value: (${measure.toString()})(input.arg) } : null;`,
  ) as (input: { selector: string; arg: A | undefined }) => { value: R } | null;
  const found = await poll(`${selector} to stand still`, async () => (await driver.evaluate(atRest, { selector, arg })) ?? undefined);
  return found.value;
}

/**
 * The animations without end running now, unless the page moves at the
 * display's pace (its root's `data-motion-pace`): painted in software, each
 * step of one has the engine draw the window again, so a screen at rest
 * runs none.
 */
export const endlessMotionInSoftware = (page: Driver): Promise<string[]> =>
  page.evaluate(() =>
    document.documentElement.dataset.motionPace === 'display'
      ? []
      : document
          .getAnimations()
          .filter(
            (animation) =>
              animation.playState === 'running' && animation.effect?.getTiming().iterations === Infinity,
          )
          .map((animation) => {
            const target = (animation.effect as KeyframeEffect | null)?.target;
            const name = (animation as CSSAnimation).animationName ?? 'animation';
            return `${name} on ${target?.tagName.toLowerCase()}.${String(target?.className)}`;
          }),
  );
