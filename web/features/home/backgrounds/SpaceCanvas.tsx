import { useEffect, useRef } from 'react';
import { fitToWindow, startCanvasLoop } from './frameLoop';
import { createStars, paintStarField, starCount } from './starField';
import './backgrounds.css';

/** The slowly drifting, twinkling star field behind the page. */
export function SpaceCanvas() {
  const canvasRef = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const canvas = canvasRef.current;
    const context = canvas?.getContext('2d');
    if (!canvas || !context) return;
    fitToWindow(canvas);
    // The stars keep their places when the window is resized.
    const stars = createStars(starCount, canvas.width, canvas.height);
    return startCanvasLoop(canvas, (moving) =>
      paintStarField(context, stars, canvas.width, canvas.height, moving),
    );
  }, []);

  return (
    <div className="space-canvas-container" aria-hidden="true">
      <canvas className="space-canvas" ref={canvasRef} />
      <div className="space-overlay" />
    </div>
  );
}
