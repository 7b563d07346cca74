import { framesPerSecond } from './starMotion';
import { mascotBob, moveMascot, type Mascot } from './mascots';

/** How far ahead a mascot's way is worked out at a time. */
export const pathFrames = 20 * framesPerSecond;
const sampleEvery = 6;

export interface MascotPath {
  keyframes: { transform: string; offset: number }[];
  duration: number;
  /** Where the mascot stands, and how it moves, at the start and after each frame of the path. */
  positions: { x: number; y: number; vx: number; vy: number }[];
}

const place = (x: number, y: number) => `translate(${x.toFixed(2)}px, ${y.toFixed(2)}px)`;

/**
 * The next `frames` frames of a mascot's wandering, worked out frame by
 * frame as the mascot moves (bounces, wandering and top speed included),
 * as keyframes for the compositor: every few frames, and at every bounce.
 * The mascot is left where the path ends.
 */
export function mascotPath(
  mascot: Mascot,
  width: number,
  height: number,
  frames = pathFrames,
  random: () => number = Math.random,
): MascotPath {
  const keyframes = [{ transform: place(mascot.x, mascot.y), offset: 0 }];
  const positions: MascotPath['positions'] = [
    { x: mascot.x, y: mascot.y, vx: mascot.vx, vy: mascot.vy },
  ];
  for (let frame = 1; frame <= frames; frame++) {
    const { vx, vy } = mascot;
    moveMascot(mascot, width, height, random);
    positions.push({ x: mascot.x, y: mascot.y, vx: mascot.vx, vy: mascot.vy });
    const bounced =
      Math.sign(vx) !== Math.sign(mascot.vx) || Math.sign(vy) !== Math.sign(mascot.vy);
    if (bounced || frame % sampleEvery === 0 || frame === frames)
      keyframes.push({ transform: place(mascot.x, mascot.y), offset: frame / frames });
  }
  return { keyframes, duration: (frames / framesPerSecond) * 1000, positions };
}

const bobSteps = 16;
/** One period of the bob every mascot shares, as keyframes. */
export const bobPeriod = 2 * Math.PI * 1000;
export const bobKeyframes = Array.from({ length: bobSteps + 1 }, (_, i) => ({
  transform: `translateY(${mascotBob((bobPeriod * i) / bobSteps).toFixed(2)}px)`,
}));
