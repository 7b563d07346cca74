import { beforeEach, describe, expect, it } from 'vitest';
import { fakeImage, installFakeCanvas, paint, type Rgba } from '../../../test/fakeCanvas';
import {
  centreSampleBox,
  chooseCover,
  drawImageToCanvas,
  fitCentred,
  frameRegion,
  isCanvasReadable,
  isMostlyDarkOrTransparent,
  isMostlyWhite,
  newCanvas,
  pixelShareAtLeast,
  visiblePart,
  windowCropRegion,
} from './imageRoutines';
import { pdfDocumentAddress, pdfPageNumber } from './pdfPage';

describe('crop arithmetic', () => {
  const viewport = { width: 1280, height: 800 };
  const screen = { left: 0, top: 0, ...viewport };

  it.each([
    [
      'wholly in view',
      { left: 100, top: 50, width: 400, height: 300 },
      [screen],
      { left: 100, top: 50, width: 400, height: 300 },
    ],
    [
      'taller than its scrolling area',
      { left: 100, top: 50, width: 400, height: 900 },
      [screen, { left: 90, top: 40, width: 500, height: 700 }],
      { left: 100, top: 50, width: 400, height: 690 },
    ],
    [
      'scrolled partly out at the top, and past the window’s edge',
      { left: 1000, top: -60, width: 400, height: 300 },
      [{ left: 0, top: 100, width: 2000, height: 600 }, screen],
      { left: 1000, top: 100, width: 280, height: 140 },
    ],
    [
      'scrolled wholly out',
      { left: 0, top: 900, width: 400, height: 300 },
      [screen],
      { left: 0, top: 900, width: 400, height: 0 },
    ],
  ])('keeps of a target %s the part that shows', (_, rect, clips, shown) => {
    expect(visiblePart(rect, clips)).toEqual(shown);
  });

  it('scales the target box from viewport to image pixels, dropping fractions', () => {
    const rect = { left: 100.6, top: 50.2, width: 400.5, height: 300.3 };
    expect(windowCropRegion(rect, { width: 2560, height: 1600 }, viewport)).toEqual({
      x: 201,
      y: 100,
      width: 801,
      height: 600,
    });
  });

  it('keeps the crop inside the image and at least one pixel', () => {
    const rect = { left: -20, top: -5, width: 0.2, height: 0 };
    expect(windowCropRegion(rect, { width: 1280, height: 800 }, viewport)).toEqual({
      x: 0,
      y: 0,
      width: 1,
      height: 1,
    });
    // An empty viewport does not divide by zero.
    expect(
      windowCropRegion(
        { left: 1, top: 1, width: 2, height: 2 },
        { width: 10, height: 10 },
        {
          width: 0,
          height: 0,
        },
      ),
    ).toEqual({ x: 10, y: 10, width: 20, height: 20 });
  });

  it('takes 12 px more above a YouTube player from a frame of the tab', () => {
    const rect = { left: 10, top: 100, width: 640, height: 360 };
    const frame = { width: 2560, height: 1600 };
    expect(frameRegion(rect, frame, viewport, false)).toEqual({
      x: 20,
      y: 200,
      width: 1280,
      height: 720,
    });
    expect(frameRegion(rect, frame, viewport, true)).toEqual({
      x: 20,
      y: 176,
      width: 1280,
      height: 744,
    });
  });

  it.each([
    [1000, 500, 1920],
    [1280, 720, 2160],
    [333, 1000, 11532],
  ])('draws a %i × %i target 3840 px wide and %i px high', (width, height, expected) => {
    installFakeCanvas();
    const canvas = drawImageToCanvas(fakeImage(width, height), 3840, width / height);
    expect([canvas.width, canvas.height]).toEqual([3840, expected]);
  });

  it('fails without a 2-D context', () => {
    installFakeCanvas({ unavailable: true });
    expect(() => drawImageToCanvas(fakeImage(10, 10), 3840, 1)).toThrow(
      'Could not get canvas context',
    );
  });

  it('letter-boxes a cover into the box and prefers a real thumbnail to the placeholder', () => {
    expect(fitCentred({ width: 1280, height: 720 }, { width: 3840, height: 3840 })).toEqual({
      x: 0,
      y: 840,
      width: 3840,
      height: 2160,
    });
    expect(fitCentred({ width: 400, height: 400 }, { width: 3840, height: 1920 })).toEqual({
      x: 960,
      y: 0,
      width: 1920,
      height: 1920,
    });
    const placeholder = { naturalWidth: 120, naturalHeight: 90 };
    const hq = { naturalWidth: 480, naturalHeight: 360 };
    expect(chooseCover([placeholder, hq])).toBe(hq);
    expect(chooseCover([null, placeholder, null])).toBe(placeholder);
    expect(chooseCover([null, null])).toBeNull();
  });
});

describe('blank tests', () => {
  beforeEach(() => installFakeCanvas());

  const canvasOf = (colour: Rgba, width = 400, height = 300) =>
    paint(newCanvas(width, height), colour);

  it.each<[string, Rgba, boolean, boolean]>([
    ['near white', [250, 251, 255, 255], true, false],
    ['white at 248 is not near white', [248, 255, 255, 255], false, false],
    ['near black', [7, 0, 3, 255], false, true],
    ['transparent', [255, 255, 255, 7], true, true],
    ['a picture', [30, 120, 200, 255], false, false],
  ])('%s', (_, colour, white, dark) => {
    const canvas = canvasOf(colour);
    expect(isMostlyWhite(canvas)).toBe(white);
    expect(isMostlyDarkOrTransparent(canvas)).toBe(dark);
  });

  it('counts the share of the sample against the threshold', () => {
    const pixels = new Uint8ClampedArray(10 * 4);
    for (let i = 0; i < 9; i += 1) pixels.set([255, 255, 255, 255], i * 4);
    const white = (r: number) => r > 248;
    expect(pixelShareAtLeast(pixels, 0.9, white)).toBe(true);
    pixels.set([0, 0, 0, 255], 8 * 4);
    expect(pixelShareAtLeast(pixels, 0.9, white)).toBe(false);
  });

  it('samples at most 80 × 80 from the centre and nothing under 4 px', () => {
    expect(centreSampleBox(3840, 1920)).toEqual({ x: 1880, y: 920, width: 80, height: 80 });
    expect(centreSampleBox(50, 7)).toEqual({ x: 0, y: 0, width: 50, height: 7 });
    expect(centreSampleBox(3, 100)).toBeNull();
    expect(isMostlyWhite(canvasOf([255, 255, 255, 255], 3, 100))).toBe(false);
    expect(isMostlyDarkOrTransparent(canvasOf([0, 0, 0, 255], 100, 3))).toBe(false);
  });

  it('answers false without a 2-D context', () => {
    installFakeCanvas({ unavailable: true });
    expect(isMostlyWhite(newCanvas(100, 100))).toBe(false);
    expect(isMostlyDarkOrTransparent(newCanvas(100, 100))).toBe(false);
  });

  it('counts a tainted canvas as blank instead of throwing', () => {
    const canvas = paint(newCanvas(400, 300), [30, 120, 200, 255], { taint: true });
    expect(() => isMostlyWhite(canvas)).not.toThrow();
    expect(isMostlyWhite(canvas)).toBe(true);
    expect(isMostlyDarkOrTransparent(canvas)).toBe(true);
    expect(isCanvasReadable(canvas)).toBe(false);
    expect(isCanvasReadable(canvasOf([30, 120, 200, 255]))).toBe(true);
  });
});

describe('PDF pages', () => {
  it.each([
    [{ line: 120 }, 3],
    [{ line: 50 }, 1],
    [{ page: 4 }, 4],
    [{ page: 0, line: 101 }, 3],
    [{ line: 0 }, 1],
    [null, 1],
  ])('renders for the place %j the page %i', (place, page) => {
    expect(pdfPageNumber(place)).toBe(page);
  });

  it.each([
    ['  https://example.com/paper.PDF ', 'https://example.com/paper.PDF'],
    ['https://example.com/paper', 'https://example.com/paper.pdf'],
    [
      'https://github.com/owner/repo/blob/main/docs/guide.pdf',
      'https://raw.githubusercontent.com/owner/repo/main/docs/guide.pdf',
    ],
    [
      'https://raw.githubusercontent.com/owner/repo/main/file',
      'https://raw.githubusercontent.com/owner/repo/main/file',
    ],
  ])('opens %s as %s', (link, address) => {
    expect(pdfDocumentAddress(link)).toBe(address);
  });
});
