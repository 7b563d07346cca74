import { useEffect, useRef } from 'react';
import { assistantAvatarImage, diveAgentImage, guideAgentImage } from '../../../assets/images';
import { createMascots, type Mascot } from './mascots';
import { bobKeyframes, bobPeriod, mascotPath, type MascotPath } from './mascotPath';
import {
  canAnimate,
  holdAnimations,
  mascotTick,
  onTicks,
  replayWith,
  startOnTicks,
  watchReducedMotion,
} from '../motion';
import './backgrounds.css';

const mascotImages = [assistantAvatarImage, diveAgentImage, guideAgentImage];

const isLoaded = (image: HTMLImageElement) => image.complete && image.naturalWidth > 0;

interface Flying {
  mascot: Mascot;
  way: HTMLElement;
  path: MascotPath | null;
  move: Animation | null;
  next: ReturnType<typeof setTimeout> | undefined;
}

/** How long before the end of its way a mascot is given the next stretch. */
const replanAhead = 1000;

/**
 * The assistant's mascots floating over the whole window, above everything,
 * never in the pointer's way. Their wandering is worked out a stretch ahead
 * and handed to the compositor, so the page's thread is idle in between.
 */
export function FloatingAgentsCanvas() {
  const layerRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const layer = layerRef.current;
    if (!layer) return;
    let width = window.innerWidth;
    let height = window.innerHeight;
    const images = mascotImages.map((source) => {
      const image = document.createElement('img');
      image.alt = '';
      image.src = source;
      return image;
    });
    const mascots = createMascots(images, width, height, window.innerWidth);
    const flying: Flying[] = mascots.map((mascot) => {
      const way = document.createElement('div');
      way.className = 'floating-agent';
      way.style.transform = `translate(${mascot.x}px, ${mascot.y}px)`;
      mascot.image.width = mascot.size;
      mascot.image.height = mascot.size;
      way.append(mascot.image);
      layer.append(way);
      return { mascot, way, path: null, move: null, next: undefined };
    });
    const bobs: Animation[] = [];
    let reduced = false;
    let started = false;
    let stopped = false;

    // A stretch of the way is handed over as a repeating animation, and the
    // next stretch goes into the same animation a second before its end,
    // from where the mascot then stands: the page never waits on a
    // finishing animation, and each mascot has one way for its life.
    const fly = (entry: Flying) => {
      if (stopped) return;
      clearTimeout(entry.next);
      entry.path = mascotPath(entry.mascot, width, height);
      const timing = onTicks(entry.path.duration, mascotTick);
      if (entry.move) {
        replayWith(entry.move, entry.path.keyframes, timing, mascotTick);
      } else {
        entry.move = entry.way.animate(entry.path.keyframes, { ...timing, iterations: Infinity });
        startOnTicks(entry.move, 0, mascotTick);
      }
      if (reduced) {
        entry.move.pause();
        return;
      }
      entry.next = setTimeout(() => flyOn(entry), entry.path.duration - replanAhead);
    };

    // The mascot goes on from where it stands now, as it moves now.
    const flyOn = (entry: Flying) => {
      const time = entry.move?.currentTime;
      if (entry.path && typeof time === 'number') {
        const { positions, duration } = entry.path;
        const frame = Math.floor(((time % duration) / duration) * (positions.length - 1));
        const at = positions[Math.min(positions.length - 1, Math.max(0, frame))];
        if (at) Object.assign(entry.mascot, at);
      }
      fly(entry);
    };

    const all = () => [...bobs, ...flying.flatMap((entry) => (entry.move ? [entry.move] : []))];

    // The mascots start once every image has loaded; one that never loads keeps the layer empty.
    const startWhenLoaded = () => {
      if (started || stopped || !images.every(isLoaded)) return;
      started = true;
      layer.classList.add('is-ready');
      if (!canAnimate(layer)) return;
      // Every mascot bobs together, on the page's clock.
      for (const { mascot } of flying) {
        const timing = onTicks(bobPeriod, mascotTick);
        const bob = mascot.image.animate(bobKeyframes, { ...timing, iterations: Infinity });
        startOnTicks(bob, Date.now() % timing.duration, mascotTick);
        bobs.push(bob);
      }
      for (const entry of flying) fly(entry);
      holdAnimations(all(), reduced, mascotTick);
    };
    const stopWatching = watchReducedMotion((now) => {
      reduced = now;
      if (!started || !canAnimate(layer)) return;
      holdAnimations(bobs, now, mascotTick);
      for (const entry of flying) flyOn(entry);
    });
    // A hidden page's timers run late: back in view, the mascots go on from where they stand.
    const onVisibility = () => {
      if (document.visibilityState === 'visible' && started && canAnimate(layer))
        for (const entry of flying) flyOn(entry);
    };
    const onResize = () => {
      width = window.innerWidth;
      height = window.innerHeight;
      if (!started || !canAnimate(layer)) return;
      for (const entry of flying) flyOn(entry);
    };
    for (const image of images) image.addEventListener('load', startWhenLoaded);
    window.addEventListener('resize', onResize);
    document.addEventListener('visibilitychange', onVisibility);
    startWhenLoaded();
    return () => {
      stopped = true;
      stopWatching();
      window.removeEventListener('resize', onResize);
      document.removeEventListener('visibilitychange', onVisibility);
      for (const entry of flying) clearTimeout(entry.next);
      for (const image of images) image.removeEventListener('load', startWhenLoaded);
      for (const animation of all()) animation.cancel();
      layer.replaceChildren();
    };
  }, []);

  return <div className="floating-agents-canvas" ref={layerRef} aria-hidden="true" />;
}
