import { useEffect, useRef } from 'react';
import { assistantAvatarImage, diveAgentImage, guideAgentImage } from '../../../assets/images';
import { createMascots, mascotBob, moveMascot, type Mascot } from './mascots';
import { bobKeyframes, bobPeriod, mascotPath, type MascotPath } from './mascotPath';
import {
  canAnimate,
  clockTick,
  framesIn,
  holdAnimations,
  mascotStep,
  mascotTick,
  motionPace,
  onTicks,
  pageClock,
  replayWith,
  startOnTicks,
  watchMotionHeld,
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
    const stepped = motionPace() === 'steps';
    let stopStepping: (() => void) | undefined;
    let held = false;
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
      if (held) {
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
      if (stepped) {
        stopStepping = pageClock.subscribe(stepMascots);
        return;
      }
      if (!canAnimate(layer)) return;
      // Every mascot bobs together, on the page's clock.
      for (const { mascot } of flying) {
        const timing = onTicks(bobPeriod, mascotTick);
        const bob = mascot.image.animate(bobKeyframes, { ...timing, iterations: Infinity });
        startOnTicks(bob, Date.now() % timing.duration, mascotTick);
        bobs.push(bob);
      }
      for (const entry of flying) fly(entry);
      holdAnimations(all(), held, mascotTick);
    };

    // Where the page is painted in software, the page's clock moves the
    // mascots a step every `mascotStep` ms, frame by frame in between.
    const ticksPerStep = mascotStep / clockTick;
    const framesPerStep = framesIn(mascotStep);
    const stepMascots = (tick: number) => {
      if (tick % ticksPerStep !== 0) return;
      const bob = mascotBob(tick * clockTick);
      for (const { mascot, way } of flying) {
        for (let frame = 0; frame < framesPerStep; frame++) moveMascot(mascot, width, height);
        way.style.transform = `translate(${mascot.x.toFixed(1)}px, ${(mascot.y + bob).toFixed(1)}px)`;
      }
    };

    // Held while the page is hidden or the user asks for reduced motion;
    // back in view, the mascots go on from where they stand.
    const stopWatching = watchMotionHeld((now) => {
      held = now;
      if (stepped || !started || !canAnimate(layer)) return;
      holdAnimations(bobs, now, mascotTick);
      for (const entry of flying) flyOn(entry);
    });
    const onResize = () => {
      width = window.innerWidth;
      height = window.innerHeight;
      if (stepped || !started || !canAnimate(layer)) return;
      for (const entry of flying) flyOn(entry);
    };
    for (const image of images) image.addEventListener('load', startWhenLoaded);
    window.addEventListener('resize', onResize);
    startWhenLoaded();
    return () => {
      stopped = true;
      stopWatching();
      window.removeEventListener('resize', onResize);
      stopStepping?.();
      for (const entry of flying) clearTimeout(entry.next);
      for (const image of images) image.removeEventListener('load', startWhenLoaded);
      for (const animation of all()) animation.cancel();
      layer.replaceChildren();
    };
  }, []);

  return <div className="floating-agents-canvas" ref={layerRef} aria-hidden="true" />;
}
