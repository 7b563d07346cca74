/** One floating mascot. */
export interface Mascot {
  x: number;
  y: number;
  vx: number;
  vy: number;
  image: HTMLImageElement;
  size: number;
}

/** At most this many pixels a frame. */
export const mascotTopSpeed = 3;
/** Share of its speed a mascot keeps when it bounces off an edge. */
export const mascotBounce = 0.8;
/** Windows up to this width show fewer, smaller mascots. */
export const narrowWindowWidth = 768;

export function mascotLayout(windowWidth: number): { size: number; count: number } {
  return windowWidth <= narrowWindowWidth ? { size: 48, count: 2 } : { size: 64, count: 3 };
}

export function createMascots(
  images: readonly HTMLImageElement[],
  width: number,
  height: number,
  windowWidth: number,
  random: () => number = Math.random,
): Mascot[] {
  const { size, count } = mascotLayout(windowWidth);
  const push = windowWidth <= narrowWindowWidth ? 1.5 : 2;
  return images.slice(0, count).map((image) => ({
    x: random() * width,
    y: random() * height,
    vx: (random() - 0.5) * push,
    vy: (random() - 0.5) * push,
    image,
    size,
  }));
}

/**
 * Moves a mascot one frame on: it bounces off the edges with part of its
 * speed, wanders a little, and never goes faster than the top speed.
 */
export function moveMascot(
  mascot: Mascot,
  width: number,
  height: number,
  random: () => number = Math.random,
): void {
  mascot.x += mascot.vx;
  mascot.y += mascot.vy;
  const maxX = width - mascot.size;
  const maxY = height - mascot.size;
  if (mascot.x < 0 || mascot.x > maxX) {
    mascot.vx *= -mascotBounce;
    mascot.x = Math.max(0, Math.min(mascot.x, maxX));
  }
  if (mascot.y < 0 || mascot.y > maxY) {
    mascot.vy *= -mascotBounce;
    mascot.y = Math.max(0, Math.min(mascot.y, maxY));
  }
  mascot.vx += (random() - 0.5) * 0.1;
  mascot.vy += (random() - 0.5) * 0.1;
  const speed = Math.hypot(mascot.vx, mascot.vy);
  if (speed > mascotTopSpeed) {
    mascot.vx = (mascot.vx / speed) * mascotTopSpeed;
    mascot.vy = (mascot.vy / speed) * mascotTopSpeed;
  }
}

/** How far every mascot bobs at `timeMs`: up to 5 px, together, once every 2π seconds. */
export const mascotBob = (timeMs: number) => 5 * Math.sin(timeMs / 1000);
