import { useEffect, useRef } from 'react';
import {
  canAnimate,
  holdAnimations,
  onTicks,
  startOnTicks,
  starTick,
  watchReducedMotion,
} from '../motion';
import { createStars, starCount, starTrailFill, type Star } from './starField';
import { axisRun, runPosition, twinkle, type AxisRun } from './starMotion';
import './backgrounds.css';

interface ShownStar {
  star: Star;
  across: HTMLElement;
  down: HTMLElement;
  runs: { x: AxisRun; y: AxisRun };
  /** The drift along each axis (none for an axis the star does not move along). */
  moves: { x?: Animation; y?: Animation };
  twinkling?: Animation;
}

const translate = (axis: 'X' | 'Y', px: number) => ({ transform: `translate${axis}(${px}px)` });

/** Starts (or restarts, after a resize) a star's drift from where it stands. */
function drift(shown: ShownStar, width: number, height: number) {
  shown.moves.x?.cancel();
  shown.moves.y?.cancel();
  shown.moves = {};
  const { star } = shown;
  const reach = star.size * 2;
  shown.runs = {
    x: axisRun(star.x, Math.cos(star.angle) * star.speed, width, reach),
    y: axisRun(star.y, Math.sin(star.angle) * star.speed, height, reach),
  };
  for (const [axis, element, run, key] of [
    ['X', shown.across, shown.runs.x, 'x'],
    ['Y', shown.down, shown.runs.y, 'y'],
  ] as const) {
    element.style.transform = translate(axis, runPosition(run, 0)).transform;
    if (!Number.isFinite(run.duration) || !canAnimate(element)) continue;
    const timing = onTicks(run.duration, starTick);
    const move = element.animate([translate(axis, run.from), translate(axis, run.to)], {
      ...timing,
      iterations: Infinity,
    });
    startOnTicks(move, (run.at / run.duration) * timing.duration, starTick);
    shown.moves[key] = move;
  }
}

/** Where a drifting star stands along one axis now. */
function standing(run: AxisRun, move: Animation | undefined): number {
  const time = move?.currentTime;
  const length = move?.effect?.getTiming().duration;
  if (typeof time !== 'number') return runPosition(run, 0);
  // The animation's run is a whole number of ticks, a little off the run's own length.
  const scale = typeof length === 'number' && length > 0 ? run.duration / length : 1;
  return runPosition(run, time * scale - run.at);
}

/**
 * Lays out the stars in `layer`, each a small pre-drawn glow that the
 * browser's compositor moves and twinkles on the page's star clock: once set
 * up, nothing runs on the page's thread and nothing is painted again.
 */
function showStars(layer: HTMLElement, stars: Star[], width: number, height: number) {
  const shown: ShownStar[] = stars.map((star) => {
    const across = document.createElement('div');
    across.className = 'space-star-track';
    const down = document.createElement('div');
    down.className = 'space-star-track';
    const glow = document.createElement('div');
    glow.className = 'space-star';
    const reach = star.size * 2;
    glow.style.width = glow.style.height = `${2 * reach}px`;
    glow.style.left = glow.style.top = `${-reach}px`;
    const { keyframes, duration, at } = twinkle(star);
    glow.style.opacity = String(keyframes[0]!.opacity);
    down.append(glow);
    across.append(down);
    layer.append(across);
    const still = axisRun(0, 0, 0, 0);
    const entry: ShownStar = { star, across, down, runs: { x: still, y: still }, moves: {} };
    drift(entry, width, height);
    if (canAnimate(glow)) {
      const timing = onTicks(duration, starTick);
      entry.twinkling = glow.animate(keyframes, { ...timing, iterations: Infinity });
      startOnTicks(entry.twinkling, (at / duration) * timing.duration, starTick);
    }
    return entry;
  });
  return shown;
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
    const stars = createStars(starCount, width, height);
    const shown = showStars(layer, stars, width, height);
    const animations = () =>
      shown.flatMap((entry) =>
        [entry.moves.x, entry.moves.y, entry.twinkling].filter((a): a is Animation => !!a),
      );
    let reduced = false;
    const stopWatching = watchReducedMotion((now) => {
      reduced = now;
      holdAnimations(animations(), now, starTick);
    });

    // The stars keep their places when the window is resized, and drift on in the new field.
    const onResize = () => {
      width = window.innerWidth;
      height = window.innerHeight;
      for (const entry of shown) {
        entry.star.x = standing(entry.runs.x, entry.moves.x);
        entry.star.y = standing(entry.runs.y, entry.moves.y);
        drift(entry, width, height);
      }
      holdAnimations(animations(), reduced, starTick);
    };
    window.addEventListener('resize', onResize);
    return () => {
      stopWatching();
      window.removeEventListener('resize', onResize);
      for (const animation of animations()) animation.cancel();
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
