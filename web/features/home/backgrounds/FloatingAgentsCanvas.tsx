import { useEffect, useRef } from 'react';
import { assistantAvatarImage, diveAgentImage, guideAgentImage } from '../../../assets/images';
import { fitToWindow, startCanvasLoop } from './frameLoop';
import { createMascots, mascotBob, moveMascot, type Mascot } from './mascots';
import './backgrounds.css';

const mascotImages = [assistantAvatarImage, diveAgentImage, guideAgentImage];

const isLoaded = (image: HTMLImageElement) => image.complete && image.naturalWidth > 0;

/** The assistant's mascots floating over the whole window, above everything, never in the pointer's way. */
export function FloatingAgentsCanvas() {
  const canvasRef = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const canvas = canvasRef.current;
    const context = canvas?.getContext('2d');
    if (!canvas || !context) return;
    fitToWindow(canvas);
    const images = mascotImages.map((source) => {
      const image = new Image();
      image.src = source;
      return image;
    });
    const mascots: Mascot[] = createMascots(images, canvas.width, canvas.height, window.innerWidth);

    const paint = (moving: boolean) => {
      context.clearRect(0, 0, canvas.width, canvas.height);
      const bob = moving ? mascotBob(Date.now()) : 0;
      for (const mascot of mascots) {
        if (moving) moveMascot(mascot, canvas.width, canvas.height);
        context.drawImage(mascot.image, mascot.x, mascot.y + bob, mascot.size, mascot.size);
      }
    };

    let stop: (() => void) | null = null;
    // The loop starts once every image has loaded; one that never loads
    // keeps the canvas empty.
    const startWhenLoaded = () => {
      if (stop || !images.every(isLoaded)) return;
      stop = startCanvasLoop(canvas, paint);
    };
    for (const image of images) image.addEventListener('load', startWhenLoaded);
    startWhenLoaded();
    return () => {
      stop?.();
      for (const image of images) image.removeEventListener('load', startWhenLoaded);
    };
  }, []);

  return <canvas className="floating-agents-canvas" ref={canvasRef} aria-hidden="true" />;
}
