import { vi } from 'vitest';

/**
 * A stand-in for the 2-D canvas in the test DOM, which has none. Every
 * canvas and image is one flat colour; drawing copies the source's colour
 * and its taint, and reading the pixels of a tainted canvas is refused as
 * a browser refuses it.
 */
export type Rgba = [number, number, number, number];

const colours = new WeakMap<object, Rgba>();
const tainted = new WeakSet<object>();
export const drawCalls = new WeakMap<object, unknown[][]>();
/** How many shapes were filled on each canvas (`fill` and `fillRect` calls). */
export const fillCounts = new WeakMap<object, number>();

const grey: Rgba = [120, 130, 140, 255];

export function paint<T extends object>(
  target: T,
  colour: Rgba,
  options: { taint?: boolean } = {},
): T {
  colours.set(target, colour);
  if (options.taint) tainted.add(target);
  return target;
}

export function colourOf(target: object): Rgba {
  return colours.get(target) ?? grey;
}

export function isTainted(target: object): boolean {
  return tainted.has(target);
}

/** An image as the loader gives it: its natural size, its colour and, when drawn from another origin, its taint. */
export function fakeImage(
  width: number,
  height: number,
  colour: Rgba = grey,
  options: { taint?: boolean } = {},
): HTMLImageElement {
  return paint(
    { naturalWidth: width, naturalHeight: height, width, height } as unknown as HTMLImageElement,
    colour,
    options,
  );
}

function fakeContext(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
  const context = {
    canvas,
    imageSmoothingEnabled: false,
    imageSmoothingQuality: 'low',
    fillStyle: '#000000',
    drawImage(source: object, ...rest: unknown[]) {
      colours.set(canvas, colourOf(source));
      if (tainted.has(source)) tainted.add(canvas);
      const calls = drawCalls.get(canvas) ?? [];
      calls.push([source, ...rest]);
      drawCalls.set(canvas, calls);
    },
    fillRect() {
      fillCounts.set(canvas, (fillCounts.get(canvas) ?? 0) + 1);
    },
    fill() {
      fillCounts.set(canvas, (fillCounts.get(canvas) ?? 0) + 1);
    },
    createRadialGradient: () => ({ addColorStop() {} }),
    createLinearGradient: () => ({ addColorStop() {} }),
    getImageData(_x: number, _y: number, width: number, height: number) {
      if (tainted.has(canvas))
        throw new DOMException('The operation is insecure.', 'SecurityError');
      const data = new Uint8ClampedArray(width * height * 4);
      const colour = colourOf(canvas);
      for (let i = 0; i < data.length; i += 4) data.set(colour, i);
      return { data, width, height };
    },
  };
  // Every other drawing call is accepted and does nothing.
  return new Proxy(context, {
    get: (target, key) => (key in target ? target[key as keyof typeof target] : () => undefined),
  }) as unknown as CanvasRenderingContext2D;
}

/** Installs the stand-in; with `unavailable` every canvas has no context. */
export function installFakeCanvas(options: { unavailable?: boolean } = {}) {
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (
    this: HTMLCanvasElement,
  ) {
    if (options.unavailable) return null;
    return fakeContext(this);
  } as typeof HTMLCanvasElement.prototype.getContext);
  vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockImplementation(function (
    this: HTMLCanvasElement,
  ) {
    if (tainted.has(this)) throw new DOMException('The operation is insecure.', 'SecurityError');
    return `data:image/jpeg;base64,${this.width}x${this.height}`;
  });
}
