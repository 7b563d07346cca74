import type { Star } from './starField';

/** The frame rate the stars' per-frame speeds are given for. */
export const framesPerSecond = 60;

/** One axis of a star's drift: a straight run across the field, wrapping round at the far side. */
export interface AxisRun {
  /** Where the run starts and ends, in px. */
  from: number;
  to: number;
  /** How long one run across takes, in ms; Infinity for a star that does not move along the axis. */
  duration: number;
  /** How far into the run the star stands now, in ms. */
  at: number;
}

/**
 * A star's drift along one axis as a repeating run: a star moving by `step`
 * px a frame from `position` crosses from just outside one edge (its glow's
 * reach) to just outside the other, then comes back in where it started, as
 * the frame-by-frame drift does.
 */
export function axisRun(position: number, step: number, length: number, reach: number): AxisRun {
  const span = length + 2 * reach;
  const speed = Math.abs(step) * framesPerSecond; // px a second
  if (speed < 1e-9) return { from: position, to: position, duration: Infinity, at: 0 };
  const duration = (span / speed) * 1000;
  const forward = step > 0;
  const from = forward ? -reach : length + reach;
  const to = forward ? length + reach : -reach;
  const done = Math.min(span, Math.max(0, forward ? position + reach : length + reach - position));
  return { from, to, duration, at: (done / span) * duration };
}

/** Where a run stands `elapsed` ms after it started at its `at`. */
export function runPosition(run: AxisRun, elapsed: number): number {
  if (!Number.isFinite(run.duration)) return run.from;
  const progress = (((run.at + elapsed) % run.duration) + run.duration) % run.duration;
  return run.from + (run.to - run.from) * (progress / run.duration);
}

/** The twinkle of a star: its opacity over one period of the sine, and where in it the star is. */
export interface Twinkle {
  keyframes: { opacity: number }[];
  duration: number;
  at: number;
}

const twinkleSteps = 12;

export function twinkle(star: Star): Twinkle {
  const perSecond = star.twinkleSpeed * framesPerSecond; // radians a second
  const duration = ((2 * Math.PI) / perSecond) * 1000;
  const keyframes = Array.from({ length: twinkleSteps + 1 }, (_, i) => ({
    opacity: star.brightness * (0.7 + 0.3 * Math.sin((2 * Math.PI * i) / twinkleSteps)),
  }));
  const phase = ((star.twinklePhase % (2 * Math.PI)) + 2 * Math.PI) % (2 * Math.PI);
  return { keyframes, duration, at: (phase / (2 * Math.PI)) * duration };
}
