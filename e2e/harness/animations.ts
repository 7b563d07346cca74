import type { Driver } from './driver';

/**
 * Until no finite animation or transition (a menu growing, a toast leaving,
 * a dialog fading in) is running, but for those of layers hidden from
 * assistive technology: the page's background moves on in stretches of its
 * own, without end.
 */
export async function finiteAnimationsEnded(driver: Driver) {
  await driver.waitForFunction(
    () =>
      document.getAnimations().every((animation) => {
        if (animation.playState !== 'running' || animation.effect?.getTiming().iterations === Infinity) return true;
        const target = (animation.effect as KeyframeEffect | null)?.target;
        return target?.closest('[aria-hidden="true"]') != null;
      }),
    undefined,
  );
}
