import { starAlpha, type Star } from './starField';

/** The frame rate the stars' per-frame speeds are given for. */
export const framesPerSecond = 60;

/** How many steps of its brightness a star's twinkle is drawn through, each period. */
const twinkleSamples = 12;

/** Where a drift of `velocity` px a ms along an axis of `length` stands, wrapping round past `reach`. */
function wrapped(position: number, velocity: number, length: number, reach: number, ms: number) {
  const span = length + 2 * reach;
  const along = (((position + reach + velocity * ms) % span) + span) % span;
  return along - reach;
}

const velocity = (star: Star) => ({
  x: (Math.cos(star.angle) * star.speed * framesPerSecond) / 1000,
  y: (Math.sin(star.angle) * star.speed * framesPerSecond) / 1000,
});

const twinkleRate = (star: Star) => (star.twinkleSpeed * framesPerSecond) / 1000; // radians a ms

/**
 * The star `elapsed` ms after `start`: drifted along its angle, back in at
 * the opposite edge, just as far outside, each time it went past an edge by
 * more than its glow, and its twinkle moved on, as the frame-by-frame drift
 * does.
 */
export function starAt(start: Star, width: number, height: number, elapsed: number): Star {
  const reach = start.size * 2;
  const v = velocity(start);
  return {
    ...start,
    x: wrapped(start.x, v.x, width, reach, elapsed),
    y: wrapped(start.y, v.y, height, reach, elapsed),
    twinklePhase: (start.twinklePhase + twinkleRate(start) * elapsed) % (2 * Math.PI),
  };
}

/** When, within `duration` ms, a drift along one axis goes past its far edge. */
function wrapTimes(position: number, v: number, length: number, reach: number, duration: number) {
  if (Math.abs(v) < 1e-12) return [];
  const span = length + 2 * reach;
  const first = v > 0 ? (length + reach - position) / v : (position + reach) / -v;
  const times: number[] = [];
  for (let time = Math.max(0, first); time <= duration; time += span / Math.abs(v))
    times.push(time);
  return times;
}

const place = (x: number, y: number) => `translate(${x.toFixed(2)}px, ${y.toFixed(2)}px)`;

export interface StarStretch {
  /** The star's place (transform) and brightness (opacity) over the stretch, in offset order. */
  keyframes: Keyframe[];
  duration: number;
}

/**
 * The next `duration` ms of a star's drift and twinkle as the keyframes of
 * one element: straight runs, a jump to the opposite edge at every wrap, and
 * its brightness `twinkleSamples` times a period. The star is left where the
 * stretch ends.
 */
export function starStretch(
  star: Star,
  width: number,
  height: number,
  duration: number,
): StarStretch {
  const start = { ...star };
  const reach = star.size * 2;
  const v = velocity(star);
  const at = (ms: number) => starAt(start, width, height, ms);
  const offset = (ms: number) => Math.min(1, ms / duration);

  const moves: Keyframe[] = [{ offset: 0, transform: place(start.x, start.y) }];
  const wraps = [
    ...wrapTimes(start.x, v.x, width, reach, duration).map((time) => ({
      time,
      axis: 'x' as const,
    })),
    ...wrapTimes(start.y, v.y, height, reach, duration).map((time) => ({
      time,
      axis: 'y' as const,
    })),
  ].sort((a, b) => a.time - b.time);
  for (const { time, axis } of wraps) {
    const there = at(time);
    // Right at the far edge, then at once just outside the near one.
    const edge =
      axis === 'x' ? (v.x > 0 ? width + reach : -reach) : v.y > 0 ? height + reach : -reach;
    const before = axis === 'x' ? place(edge, there.y) : place(there.x, edge);
    const entry =
      axis === 'x' ? (v.x > 0 ? -reach : width + reach) : v.y > 0 ? -reach : height + reach;
    const after = axis === 'x' ? place(entry, there.y) : place(there.x, entry);
    moves.push(
      { offset: offset(time), transform: before },
      { offset: offset(time), transform: after },
    );
  }
  const end = at(duration);
  moves.push({ offset: 1, transform: place(end.x, end.y) });

  const brightness: Keyframe[] = [];
  const every = (2 * Math.PI) / twinkleRate(start) / twinkleSamples;
  for (let time = 0; time < duration; time += every)
    brightness.push({ offset: offset(time), opacity: starAlpha(at(time)) });
  brightness.push({ offset: 1, opacity: starAlpha(end) });

  Object.assign(star, end);
  // Both lists are in time order; merged, moves come first at a shared offset.
  const keyframes: Keyframe[] = [];
  let m = 0;
  let b = 0;
  while (m < moves.length || b < brightness.length) {
    const move = moves[m];
    const bright = brightness[b];
    if (move && (!bright || Number(move.offset) <= Number(bright.offset))) {
      keyframes.push(move);
      m++;
    } else if (bright) {
      keyframes.push(bright);
      b++;
    }
  }
  return { keyframes, duration };
}
