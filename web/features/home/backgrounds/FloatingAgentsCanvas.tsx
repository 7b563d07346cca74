import { useEffect, useRef } from 'react';
import { assistantAvatarImage, diveAgentImage, guideAgentImage } from '../../../assets/images';
import { createMascots, type Mascot } from './mascots';
import { bobKeyframes, bobPeriod, mascotPath, type MascotPath } from './mascotPath';
import { canAnimate, holdAnimations, watchReducedMotion } from './motion';
import './backgrounds.css';

const mascotImages = [assistantAvatarImage, diveAgentImage, guideAgentImage];

const isLoaded = (image: HTMLImageElement) => image.complete && image.naturalWidth > 0;

interface Flying {
  mascot: Mascot;
  way: HTMLElement;
  path: MascotPath | null;
  move: Animation | null;
}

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
      return { mascot, way, path: null, move: null };
    });
    const bobs: Animation[] = [];
    let reduced = false;
    let started = false;
    let stopped = false;

    const fly = (entry: Flying) => {
      if (stopped) return;
      entry.path = mascotPath(entry.mascot, width, height);
      entry.move?.cancel();
      const move = entry.way.animate(entry.path.keyframes, {
        duration: entry.path.duration,
        easing: 'linear',
        fill: 'forwards',
      });
      entry.move = move;
      move.onfinish = () => entry.move === move && fly(entry);
      if (reduced) move.pause();
    };

    // A mascot that was flying comes to a stop where it stands, to fly on from there.
    const standStill = (entry: Flying) => {
      const time = entry.move?.currentTime;
      if (!entry.path || typeof time !== 'number') return;
      const frame = Math.min(
        entry.path.positions.length - 1,
        Math.floor((time / entry.path.duration) * entry.path.positions.length),
      );
      const at = entry.path.positions[frame];
      if (at) Object.assign(entry.mascot, at);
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
        const bob = mascot.image.animate(bobKeyframes, {
          duration: bobPeriod,
          iterations: Infinity,
        });
        bob.currentTime = Date.now() % bobPeriod;
        bobs.push(bob);
      }
      for (const entry of flying) fly(entry);
      holdAnimations(all(), reduced);
    };
    const stopWatching = watchReducedMotion((now) => {
      reduced = now;
      holdAnimations(all(), now);
    });
    const onResize = () => {
      width = window.innerWidth;
      height = window.innerHeight;
      if (!started || !canAnimate(layer)) return;
      for (const entry of flying) {
        standStill(entry);
        fly(entry);
      }
    };
    for (const image of images) image.addEventListener('load', startWhenLoaded);
    window.addEventListener('resize', onResize);
    startWhenLoaded();
    return () => {
      stopped = true;
      stopWatching();
      window.removeEventListener('resize', onResize);
      for (const image of images) image.removeEventListener('load', startWhenLoaded);
      for (const animation of all()) animation.cancel();
      layer.replaceChildren();
    };
  }, []);

  return <div className="floating-agents-canvas" ref={layerRef} aria-hidden="true" />;
}
