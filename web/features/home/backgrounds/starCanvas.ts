import { clockTick, mascotStep, starStep, trailFade } from '../motion';
import { starAlpha, starTrailFill, type Star } from './starField';

/** A rectangle of the window, in CSS pixels. */
export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/**
 * The opaque panels that the star field lies under at the `steps` pace
 * (their style sheets paint them flat there): stars behind them never
 * show, so the field is not drawn there at all.
 */
export const starCoverSelector = '.game-leaderboard, .focus-sidebar, .focus-section';

/** How many ticks of the page clock one step of the star field spans. */
export const ticksPerStarStep = starStep / clockTick;
const ticksPerMascotStep = mascotStep / clockTick;
/**
 * The ticks of a star step on which regions are drawn: those on which the
 * mascots do not move, so that one repaint never takes both a region and
 * the mascots (an engine that paints without compositing repaints the box
 * round all that changed when it is a few scattered pieces).
 */
const regionSlots = Array.from({ length: ticksPerStarStep }, (_, slot) => slot).filter(
  (slot) => slot % ticksPerMascotStep !== 0,
);

const right = (box: Box) => box.x + box.width;
const bottom = (box: Box) => box.y + box.height;

/** `box` without the part `cover` hides: up to four boxes (above, below, left, right). */
function subtract(box: Box, cover: Box): Box[] {
  const left = Math.max(box.x, cover.x);
  const top = Math.max(box.y, cover.y);
  const end = Math.min(right(box), right(cover));
  const foot = Math.min(bottom(box), bottom(cover));
  if (left >= end || top >= foot) return [box];
  const parts: Box[] = [
    { x: box.x, y: box.y, width: box.width, height: top - box.y },
    { x: box.x, y: foot, width: box.width, height: bottom(box) - foot },
    { x: box.x, y: top, width: left - box.x, height: foot - top },
    { x: end, y: top, width: right(box) - end, height: foot - top },
  ];
  return parts.filter((part) => part.width > 0 && part.height > 0);
}

/**
 * The parts of the `field` that no cover hides, as boxes that do not
 * overlap, in whole pixels (the covers shrunk to the pixels they fill
 * entirely, so the field reaches under their edges).
 */
export function openRegions(field: Box, covers: readonly Box[]): Box[] {
  let open: Box[] = [field];
  for (const cover of covers) {
    const x = Math.ceil(cover.x);
    const y = Math.ceil(cover.y);
    const whole = {
      x,
      y,
      width: Math.floor(right(cover)) - x,
      height: Math.floor(bottom(cover)) - y,
    };
    if (whole.width <= 0 || whole.height <= 0) continue;
    open = open.flatMap((box) => subtract(box, whole));
  }
  return open;
}

/**
 * Which of the `count` regions are drawn at `tick`, each once every star
 * step. Spread, they take turns over the step's ticks on which no mascot
 * moves, so the page is drawn again a region at a time: an engine that
 * paints without compositing then repaints that region alone. Not spread,
 * they all come on the step's first tick, with the mascots, so a
 * compositor draws one frame for both.
 */
export function regionsAt(tick: number, count: number, spread: boolean): number[] {
  if (!spread)
    return tick % ticksPerStarStep === 0 ? Array.from({ length: count }, (_, index) => index) : [];
  const slot = regionSlots.indexOf(tick % ticksPerStarStep);
  if (slot < 0) return [];
  const drawn: number[] = [];
  for (let index = slot; index < count; index += regionSlots.length) drawn.push(index);
  return drawn;
}

const meets = (star: Star, box: Box) => {
  const reach = star.size * 2;
  return (
    star.x + reach > box.x &&
    star.x - reach < right(box) &&
    star.y + reach > box.y &&
    star.y - reach < bottom(box)
  );
};

/** The ground the trails settle to, opaque. */
export const starGround = starTrailFill.replace(/, [\d.]+\)$/, ', 1)');

/** How large the pre-drawn star is, in px: its glow reaches the edge, its core half way. */
const glowSize = 32;

/**
 * A star drawn once, white at full brightness: a glow of a radial gradient
 * from white in the centre to transparent at the rim, and over it a core
 * of half its radius. Each star is this drawing, scaled to its size and
 * at its brightness. Without a drawing context for it, nothing.
 */
export function starGlow(): HTMLCanvasElement | null {
  const sprite = document.createElement('canvas');
  sprite.width = sprite.height = glowSize;
  const context = sprite.getContext('2d');
  if (!context) return null;
  const middle = glowSize / 2;
  const gradient = context.createRadialGradient(middle, middle, 0, middle, middle, middle);
  gradient.addColorStop(0, 'rgba(255, 255, 255, 1)');
  gradient.addColorStop(1, 'rgba(255, 255, 255, 0)');
  context.fillStyle = gradient;
  context.beginPath();
  context.arc(middle, middle, middle, 0, Math.PI * 2);
  context.fill();
  context.fillStyle = '#fff';
  context.beginPath();
  context.arc(middle, middle, middle / 2, 0, Math.PI * 2);
  context.fill();
  return sprite;
}

/**
 * One step of the field inside `region`, `elapsed` ms after its last: the
 * trails fade as they would over that many frames, then every star that
 * reaches into the region is drawn, its glow and core (`glow`, pre-drawn),
 * at its brightness.
 */
export function drawStarRegion(
  context: CanvasRenderingContext2D,
  stars: readonly Star[],
  region: Box,
  elapsed: number,
  glow: CanvasImageSource | null,
): void {
  context.save();
  context.beginPath();
  context.rect(region.x, region.y, region.width, region.height);
  context.clip();
  context.fillStyle = starTrailFill.replace(/[\d.]+\)$/, `${trailFade(elapsed).toFixed(3)})`);
  context.fillRect(region.x, region.y, region.width, region.height);
  if (glow)
    for (const star of stars) {
      if (!meets(star, region)) continue;
      const reach = star.size * 2;
      context.globalAlpha = starAlpha(star);
      context.drawImage(glow, star.x - reach, star.y - reach, 2 * reach, 2 * reach);
    }
  context.restore();
}
