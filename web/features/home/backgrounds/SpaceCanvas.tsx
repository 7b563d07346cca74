import { useEffect, useRef } from 'react';
import { hostBridge } from '../../../shared/host/isDesktopHost';
import {
  canAnimate,
  clockTick,
  holdAnimations,
  motionPace,
  onTicks,
  pageClock,
  replayWith,
  startOnTicks,
  starStep,
  starTick,
  watchMotionHeld,
} from '../motion';
import {
  drawStarRegion,
  openRegions,
  starGlow,
  regionsAt,
  starCoverSelector,
  starGround,
  ticksPerStarStep,
  type Box,
} from './starCanvas';
import { createStars, starAlpha, starCount, type Star } from './starField';
import { starAt, starStretch } from './starMotion';
import './backgrounds.css';

/** How far ahead a star's way is worked out at a time, in ms (a whole number of ticks). */
const stretchLength = 30_000;

interface ShownStar {
  /** Where the star will stand when its stretch ends. */
  star: Star;
  glow: HTMLElement;
  /** The star as its current stretch began, and the field it drifts in. */
  start: Star;
  field: { width: number; height: number };
  stretch?: Animation;
}

const place = (star: Star) => `translate(${star.x.toFixed(2)}px, ${star.y.toFixed(2)}px)`;

/** Where a shown star stands now. */
function standing(shown: ShownStar): Star {
  const time = shown.stretch?.currentTime;
  const { width, height } = shown.field;
  return starAt(shown.start, width, height, typeof time === 'number' ? time : 0);
}

/** The slowly drifting, twinkling star field behind the page. */
export function SpaceCanvas() {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const starsRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const canvas = canvasRef.current;
    const layer = starsRef.current;
    const context = canvas?.getContext('2d');
    if (!canvas || !layer || !context) return;
    return motionPace() === 'steps'
      ? stepStarField(canvas, context)
      : composeStarField(canvas, context, layer);
  }, []);

  return (
    <div className="space-canvas-container" aria-hidden="true">
      <canvas className="space-canvas" ref={canvasRef} />
      <div className="space-stars" ref={starsRef} />
      <div className="space-overlay" />
    </div>
  );
}

/**
 * The field where a graphics processor draws the page: each star is one
 * small pre-drawn glow that the compositor moves and twinkles at the
 * display's rate, the canvas only its ground.
 */
function composeStarField(
  canvas: HTMLCanvasElement,
  context: CanvasRenderingContext2D,
  layer: HTMLElement,
): () => void {
  // The field's ground: what the fading trails settle to, stretched over the window.
  canvas.width = 1;
  canvas.height = 1;
  context.fillStyle = starGround;
  context.fillRect(0, 0, 1, 1);

  let width = window.innerWidth;
  let height = window.innerHeight;
  let held = false;
  let stopped = false;

  // Each star is one small pre-drawn glow that the browser's compositor
  // moves and twinkles, a stretch of its way at a time, by one animation
  // for the star's life: the next stretch goes into it in place of the
  // last, from where that one ends.
  const fly = (shown: ShownStar) => {
    if (stopped) return;
    shown.start = { ...shown.star };
    shown.field = { width, height };
    const { keyframes, duration } = starStretch(shown.star, width, height, stretchLength);
    shown.glow.style.transform = place(shown.start);
    shown.glow.style.opacity = String(starAlpha(shown.start));
    if (!canAnimate(shown.glow)) return;
    const timing = onTicks(duration, starTick);
    if (shown.stretch) {
      replayWith(shown.stretch, keyframes, timing, starTick);
    } else {
      const stretch = shown.glow.animate(keyframes, { ...timing, fill: 'forwards' });
      startOnTicks(stretch, 0, starTick);
      stretch.onfinish = () => fly(shown);
      shown.stretch = stretch;
    }
    if (held) shown.stretch.pause();
  };

  const shown: ShownStar[] = createStars(starCount, width, height).map((star) => {
    const glow = document.createElement('div');
    glow.className = 'space-star';
    const reach = star.size * 2;
    glow.style.width = glow.style.height = `${2 * reach}px`;
    glow.style.left = glow.style.top = `${-reach}px`;
    layer.append(glow);
    const entry: ShownStar = { star, glow, start: star, field: { width, height } };
    fly(entry);
    return entry;
  });
  const animations = () => shown.flatMap((entry) => (entry.stretch ? [entry.stretch] : []));
  const stopWatching = watchMotionHeld((now) => {
    held = now;
    holdAnimations(animations(), now, starTick);
  });

  // The stars keep their places when the window is resized, and drift on in the new field.
  const onResize = () => {
    width = window.innerWidth;
    height = window.innerHeight;
    for (const entry of shown) {
      Object.assign(entry.star, standing(entry));
      fly(entry);
    }
  };
  window.addEventListener('resize', onResize);
  return () => {
    stopped = true;
    stopWatching();
    window.removeEventListener('resize', onResize);
    for (const animation of animations()) {
      animation.onfinish = null;
      animation.cancel();
    }
    layer.replaceChildren();
  };
}

const sameRegions = (a: readonly Box[], b: readonly Box[]) =>
  a.length === b.length &&
  a.every(
    (box, i) =>
      box.x === b[i]!.x &&
      box.y === b[i]!.y &&
      box.width === b[i]!.width &&
      box.height === b[i]!.height,
  );

/**
 * The field where the page is painted in software: the stars drawn on the
 * one canvas from the page's clock, a step every `starStep` ms, one open
 * region at a time and never under the panels, which hide them anyway.
 */
function stepStarField(canvas: HTMLCanvasElement, context: CanvasRenderingContext2D): () => void {
  let width = window.innerWidth;
  let height = window.innerHeight;
  // The stars as they stood at motion time `placedAt`, in the field they drift in.
  let stars = createStars(starCount, width, height);
  let placedAt: number | undefined;
  let regions: Box[] = [];
  let drawnAt: number[] = [];
  // The desktop host paints its window without compositing where it has no graphics processor.
  const spread = hostBridge()?.graphics === 'software';

  const glow = starGlow();
  const lay = () => {
    canvas.width = width;
    canvas.height = height;
    context.fillStyle = starGround;
    context.fillRect(0, 0, width, height);
  };
  lay();

  /** The field's open regions as the panels now lie; a change lays the ground afresh. */
  const survey = (time: number) => {
    const covers = [...document.querySelectorAll(starCoverSelector)].map((element) => {
      const { x, y, width: w, height: h } = element.getBoundingClientRect();
      return { x, y, width: w, height: h };
    });
    const now = openRegions({ x: 0, y: 0, width, height }, covers);
    if (sameRegions(now, regions)) return;
    if (regions.length > 0) lay();
    regions = now;
    drawnAt = regions.map(() => time - starStep);
  };

  // Where the stars stand this step: worked out on its first tick, drawn
  // region by region over its ticks.
  let standing: Star[] = [];
  const step = (tick: number) => {
    const time = tick * clockTick;
    placedAt ??= time;
    const first = tick % ticksPerStarStep === 0;
    if (first || regions.length === 0) survey(time);
    if (first || standing.length === 0)
      standing = stars.map((star) => starAt(star, width, height, time - placedAt!));
    const due = regionsAt(tick, regions.length, spread);
    for (const index of due) {
      drawStarRegion(context, standing, regions[index]!, time - drawnAt[index]!, glow);
      drawnAt[index] = time;
    }
  };
  let lastTick = 0;
  const stop = pageClock.subscribe((tick) => {
    lastTick = tick;
    step(tick);
  });

  // The stars keep their places when the window is resized, and drift on in the new field.
  const onResize = () => {
    if (placedAt !== undefined) {
      const time = lastTick * clockTick;
      stars = stars.map((star) => starAt(star, width, height, time - placedAt!));
      placedAt = time;
    }
    width = window.innerWidth;
    height = window.innerHeight;
    regions = [];
    lay();
  };
  window.addEventListener('resize', onResize);
  return () => {
    stop();
    window.removeEventListener('resize', onResize);
  };
}
