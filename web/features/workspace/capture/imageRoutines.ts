/** Every capture is this many pixels wide, whatever the pane's size. */
export const OUTPUT_WIDTH = 3840;
/** The share of the centre sample that must be blank for a blank image. */
export const BLANK_SHARE = 0.9;

const SAMPLE_SIZE = 80;
const MIN_SAMPLE = 4;
const YOUTUBE_THUMBNAIL_HOST = 'https://i.ytimg.com';

/** The on-screen box of the capture target, in CSS pixels of the viewport. */
export interface TargetRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

/**
 * The part of `rect` inside every one of `clips` (the boxes of the
 * ancestors that clip it, and the viewport); empty when none of it is.
 */
export function visiblePart(rect: TargetRect, clips: TargetRect[]): TargetRect {
  let left = rect.left;
  let top = rect.top;
  let right = rect.left + rect.width;
  let bottom = rect.top + rect.height;
  for (const clip of clips) {
    left = Math.max(left, clip.left);
    top = Math.max(top, clip.top);
    right = Math.min(right, clip.left + clip.width);
    bottom = Math.min(bottom, clip.top + clip.height);
  }
  return { left, top, width: Math.max(0, right - left), height: Math.max(0, bottom - top) };
}

/** A region of a source image, in its own pixels. */
export interface SourceRegion {
  x: number;
  y: number;
  width: number;
  height: number;
}

export function newCanvas(width: number, height: number): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

function context2d(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
  const context = canvas.getContext('2d');
  if (!context) throw new Error('Could not get canvas context');
  return context;
}

/** The whole number of pixels nearest to width ÷ aspect ratio. */
export function heightForAspect(width: number, aspectRatio: number): number {
  return Math.round(width / aspectRatio);
}

/**
 * A new canvas `width` wide and width ÷ aspect ratio high with the whole
 * source drawn scaled into it (up or down), smoothing at high quality.
 */
export function drawImageToCanvas(
  source: CanvasImageSource,
  width: number,
  aspectRatio: number,
): HTMLCanvasElement {
  const canvas = newCanvas(width, heightForAspect(width, aspectRatio));
  const context = context2d(canvas);
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = 'high';
  context.drawImage(source, 0, 0, canvas.width, canvas.height);
  return canvas;
}

/** The crop of a window capture that shows the target: viewport pixels scaled to the image's. */
export function windowCropRegion(
  rect: TargetRect,
  image: { width: number; height: number },
  viewport: { width: number; height: number },
): SourceRegion {
  const fx = image.width / Math.max(viewport.width, 1);
  const fy = image.height / Math.max(viewport.height, 1);
  return {
    x: Math.max(0, Math.floor(rect.left * fx)),
    y: Math.max(0, Math.floor(rect.top * fy)),
    width: Math.max(1, Math.floor(rect.width * fx)),
    height: Math.max(1, Math.floor(rect.height * fy)),
  };
}

/** Pixels above a YouTube player that a frame of the tab includes. */
export const YOUTUBE_CROP_MARGIN = 12;

/**
 * The region of a frame of the tab that shows the target; for a YouTube
 * player it reaches 12 px higher, so the strip above the player is included.
 */
export function frameRegion(
  rect: TargetRect,
  frame: { width: number; height: number },
  viewport: { width: number; height: number },
  withMargin: boolean,
): SourceRegion {
  const fx = frame.width / viewport.width;
  const fy = frame.height / viewport.height;
  const margin = withMargin ? YOUTUBE_CROP_MARGIN * fy : 0;
  return {
    x: rect.left * fx,
    y: rect.top * fy - margin,
    width: rect.width * fx,
    height: rect.height * fy + margin,
  };
}

/** Draws one region of a source onto a canvas of the region's size. */
export function cropToCanvas(source: CanvasImageSource, region: SourceRegion): HTMLCanvasElement {
  const canvas = newCanvas(Math.floor(region.width), Math.floor(region.height));
  context2d(canvas).drawImage(
    source,
    region.x,
    region.y,
    region.width,
    region.height,
    0,
    0,
    canvas.width,
    canvas.height,
  );
  return canvas;
}

/** Where the centre sample of a canvas lies, or null when it would be under 4 px either way. */
export function centreSampleBox(width: number, height: number): SourceRegion | null {
  const sampleWidth = Math.min(SAMPLE_SIZE, width);
  const sampleHeight = Math.min(SAMPLE_SIZE, height);
  if (sampleWidth < MIN_SAMPLE || sampleHeight < MIN_SAMPLE) return null;
  return {
    x: Math.floor((width - sampleWidth) / 2),
    y: Math.floor((height - sampleHeight) / 2),
    width: sampleWidth,
    height: sampleHeight,
  };
}

/** A canvas whose pixels the page may not read (drawn from another origin). */
const UNREADABLE = 'unreadable';
type Sample = Uint8ClampedArray | typeof UNREADABLE | null;

/**
 * The RGBA pixels of the centre sample, copied onto a canvas made for
 * frequent reading; null when there is nothing to test, "unreadable" when
 * the canvas is tainted and its pixels are refused.
 */
function centreSample(canvas: HTMLCanvasElement): Sample {
  const box = centreSampleBox(canvas.width, canvas.height);
  if (!box) return null;
  const copy = newCanvas(box.width, box.height);
  const context = copy.getContext('2d', { willReadFrequently: true });
  if (!context) return null;
  try {
    context.drawImage(canvas, box.x, box.y, box.width, box.height, 0, 0, box.width, box.height);
    return context.getImageData(0, 0, box.width, box.height).data;
  } catch {
    return UNREADABLE;
  }
}

/** Whether at least `share` of the RGBA pixels satisfy the test. */
export function pixelShareAtLeast(
  pixels: Uint8ClampedArray,
  share: number,
  counts: (r: number, g: number, b: number, a: number) => boolean,
): boolean {
  const total = pixels.length / 4;
  if (total === 0) return false;
  let counted = 0;
  for (let i = 0; i < pixels.length; i += 4) {
    if (counts(pixels[i]!, pixels[i + 1]!, pixels[i + 2]!, pixels[i + 3]!)) counted += 1;
  }
  return counted >= share * total;
}

const nearWhite = (r: number, g: number, b: number) => r > 248 && g > 248 && b > 248;
const darkOrTransparent = (r: number, g: number, b: number, a: number) =>
  a < 8 || (r < 8 && g < 8 && b < 8);

/**
 * A blank test on the centre sample. A canvas whose pixels cannot be read
 * counts as blank: nothing the page may show came out of it, so the road
 * that made it has failed.
 */
function blankTest(
  canvas: HTMLCanvasElement,
  share: number,
  counts: (r: number, g: number, b: number, a: number) => boolean,
): boolean {
  const sample = centreSample(canvas);
  if (sample === null) return false;
  if (sample === UNREADABLE) return true;
  return pixelShareAtLeast(sample, share, counts);
}

export function isMostlyWhite(canvas: HTMLCanvasElement, share = BLANK_SHARE): boolean {
  return blankTest(canvas, share, nearWhite);
}

export function isMostlyDarkOrTransparent(canvas: HTMLCanvasElement, share = BLANK_SHARE): boolean {
  return blankTest(canvas, share, darkOrTransparent);
}

/** Whether the page may read the canvas's pixels (it is not tainted by another origin). */
export function isCanvasReadable(canvas: HTMLCanvasElement): boolean {
  return centreSample(canvas) !== UNREADABLE;
}

function loadWith(address: string, crossOrigin: string | null): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    if (crossOrigin !== null) image.crossOrigin = crossOrigin;
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('image load failed'));
    image.src = address;
  });
}

export function loadImage(address: string): Promise<HTMLImageElement> {
  return loadWith(address, null);
}

export function loadCorsImage(address: string): Promise<HTMLImageElement> {
  return loadWith(address, 'anonymous');
}

/** The order in which a video's cover images are tried. */
export function youTubeCoverCandidates(videoId: string): string[] {
  return ['maxresdefault', 'hqdefault', 'mqdefault'].map(
    (name) => `${YOUTUBE_THUMBNAIL_HOST}/vi/${encodeURIComponent(videoId)}/${name}.jpg`,
  );
}

/**
 * Picks the cover: the first candidate larger than YouTube's 120 × 90
 * placeholder, else the largest of those that loaded.
 */
export function chooseCover<T extends { naturalWidth: number; naturalHeight: number }>(
  loaded: (T | null)[],
): T | null {
  const real = loaded.find(
    (image) => image && image.naturalWidth > 120 && image.naturalHeight > 90,
  );
  if (real) return real;
  let best: T | null = null;
  for (const image of loaded) {
    if (!image) continue;
    if (!best || image.naturalWidth * image.naturalHeight > best.naturalWidth * best.naturalHeight)
      best = image;
  }
  return best;
}

/** Where an image of the given size goes when centred into the box, keeping its proportions. */
export function fitCentred(
  image: { width: number; height: number },
  box: { width: number; height: number },
): SourceRegion {
  const imageRatio = image.width / image.height;
  const boxRatio = box.width / box.height;
  const width = imageRatio > boxRatio ? box.width : box.height * imageRatio;
  const height = imageRatio > boxRatio ? box.width / imageRatio : box.height;
  return { x: (box.width - width) / 2, y: (box.height - height) / 2, width, height };
}

/** A video's cover image, letter-boxed on black into the box's proportions. */
export async function captureYouTubeCover(
  videoId: string,
  width: number,
  boxWidth: number,
  boxHeight: number,
): Promise<HTMLCanvasElement> {
  const loaded: HTMLImageElement[] = [];
  for (const address of youTubeCoverCandidates(videoId)) {
    const image = await loadCorsImage(address).catch(() => null);
    if (!image) continue;
    loaded.push(image);
    if (image.naturalWidth > 120 && image.naturalHeight > 90) break;
  }
  const cover = chooseCover(loaded);
  if (!cover || !cover.naturalWidth) throw new Error('image load failed');
  const canvas = newCanvas(width, heightForAspect(width, boxWidth / Math.max(boxHeight, 1)));
  const context = context2d(canvas);
  context.fillStyle = '#000000';
  context.fillRect(0, 0, canvas.width, canvas.height);
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = 'high';
  const place = fitCentred(
    { width: cover.naturalWidth, height: cover.naturalHeight },
    { width: canvas.width, height: canvas.height },
  );
  context.drawImage(cover, place.x, place.y, place.width, place.height);
  return canvas;
}

export const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
