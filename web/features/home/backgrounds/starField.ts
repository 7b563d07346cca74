/** One star of the star field. */
export interface Star {
  x: number;
  y: number;
  /** Radius of the core; the glow reaches twice as far. */
  size: number;
  /** Direction of drift, in radians. */
  angle: number;
  speed: number;
  brightness: number;
  twinkleSpeed: number;
  twinklePhase: number;
}

export const starCount = 200;
export const starTrailFill = 'rgba(26, 22, 37, 0.2)';

/** `count` stars spread uniformly over a `width` × `height` field. */
export function createStars(
  count: number,
  width: number,
  height: number,
  random: () => number = Math.random,
): Star[] {
  return Array.from({ length: count }, () => ({
    x: random() * width,
    y: random() * height,
    size: 0.5 + 1.5 * random(),
    angle: random() * Math.PI * 2,
    speed: 0.1 + 0.2 * random(),
    brightness: 0.5 + 0.5 * random(),
    twinkleSpeed: 0.02 + 0.05 * random(),
    twinklePhase: random() * Math.PI * 2,
  }));
}

/** How bright the star shows at its current phase. */
export const starAlpha = (star: Star) =>
  star.brightness * (0.7 + 0.3 * Math.sin(star.twinklePhase));

/** Moves a star along its angle; past an edge by more than its glow it comes back in at the opposite edge, just as far outside. */
export function driftStar(star: Star, width: number, height: number): void {
  star.x += Math.cos(star.angle) * star.speed;
  star.y += Math.sin(star.angle) * star.speed;
  const reach = star.size * 2;
  if (star.x < -reach) star.x = width + reach;
  else if (star.x > width + reach) star.x = -reach;
  if (star.y < -reach) star.y = height + reach;
  else if (star.y > height + reach) star.y = -reach;
}
