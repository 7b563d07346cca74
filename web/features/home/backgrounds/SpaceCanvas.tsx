import { useEffect, useRef } from 'react';
import {
  canAnimate,
  holdAnimations,
  onTicks,
  replayWith,
  startOnTicks,
  starTick,
  watchReducedMotion,
} from '../motion';
import { createStars, starAlpha, starCount, starTrailFill, type Star } from './starField';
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
    // The field's ground: what the fading trails settle to, stretched over the window.
    canvas.width = 1;
    canvas.height = 1;
    context.fillStyle = starTrailFill.replace(/, [\d.]+\)$/, ', 1)');
    context.fillRect(0, 0, 1, 1);

    let width = window.innerWidth;
    let height = window.innerHeight;
    let reduced = false;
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
      if (reduced) shown.stretch.pause();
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
    const stopWatching = watchReducedMotion((now) => {
      reduced = now;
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
  }, []);

  return (
    <div className="space-canvas-container" aria-hidden="true">
      <canvas className="space-canvas" ref={canvasRef} />
      <div className="space-stars" ref={starsRef} />
      <div className="space-overlay" />
    </div>
  );
}
