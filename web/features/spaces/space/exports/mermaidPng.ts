import type { RenderedDiagram } from './pdfExports';
import { yieldToPage } from './yieldToPage';

/** Largest side of an exported image, in pixels, and its largest area. */
export const maxCanvasSide = 8192;
export const maxCanvasArea = 32 * 1024 * 1024;

/** Canvas pixels rasterised between two turns of the page. */
export const stripArea = 1024 * 1024;

/**
 * The scale of the exported image: twice what brings the diagram to at least
 * 1600 × 1200, but never a canvas larger than the caps, whose PNG a browser
 * would leave empty or refuse.
 */
export function canvasScale(width: number, height: number): number {
  const wanted = 2 * Math.max(1600 / width, 1200 / height, 1);
  const cap = Math.min(
    maxCanvasSide / width,
    maxCanvasSide / height,
    Math.sqrt(maxCanvasArea / (width * height)),
  );
  return Math.min(wanted, cap);
}

/** Width and height from the svg's viewBox, with the opening tag carrying them as attributes. */
export function sizedSvg(svg: string): { svg: string; width: number; height: number } {
  const viewBox = /viewBox\s*=\s*["']([^"']*)["']/.exec(svg);
  const numbers = viewBox
    ? viewBox[1]!
        .trim()
        .split(/[\s,]+/)
        .map(Number)
    : [];
  const [, , w, h] = numbers;
  if (numbers.length < 4 || !Number.isFinite(w) || !Number.isFinite(h) || !(w! > 0) || !(h! > 0))
    return { svg, width: 800, height: 600 };
  const width = Math.round(w!);
  const height = Math.round(h!);
  const sized = svg.replace(/<svg\b[^>]*>/, (tag) => {
    const rest = tag.slice(4).replace(/\s(width|height)\s*=\s*("[^"]*"|'[^']*')/g, '');
    return `<svg width="${width}" height="${height}"${rest}`;
  });
  return { svg: sized, width, height };
}

/** Node texts start at the node's left edge, 8 units in. */
export function leftAlignLabels(svg: string): string {
  try {
    const doc = new DOMParser().parseFromString(svg, 'image/svg+xml');
    if (doc.getElementsByTagName('parsererror').length > 0) return svg;
    for (const node of Array.from(doc.querySelectorAll('g.node'))) {
      const shape = node.querySelector('rect, polygon, path');
      for (const text of Array.from(node.querySelectorAll('text'))) {
        text.setAttribute('text-anchor', 'start');
        if (shape && text.hasAttribute('x')) {
          const x = Number(shape.getAttribute('x') ?? 0) || 0;
          text.setAttribute('x', String(x + 8));
        }
      }
    }
    return new XMLSerializer().serializeToString(doc);
  } catch {
    return svg;
  }
}

function base64Utf8(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000)
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

async function loadImage(source: string): Promise<HTMLImageElement> {
  const image = await new Promise<HTMLImageElement>((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('Failed to load rendered Mermaid image'));
    image.src = source;
  });
  // Decoding ahead of the first draw keeps it out of the page's turn where the engine can.
  await image.decode?.().catch(() => undefined);
  return image;
}

/**
 * Draws the picture into the canvas in horizontal strips, handing the page a
 * turn after each, so that no single task rasterises the whole of a large
 * diagram; `draw` paints the whole picture, the strip's clip keeps its cost
 * to the strip.
 */
export async function drawInStrips(
  context: CanvasRenderingContext2D,
  width: number,
  height: number,
  draw: (context: CanvasRenderingContext2D) => void,
  pause: () => Promise<void> = yieldToPage,
) {
  const rows = Math.max(1, Math.floor(stripArea / Math.max(1, width)));
  for (let top = 0; top < height; top += rows) {
    context.save();
    context.beginPath();
    context.rect(0, top, width, Math.min(rows, height - top));
    context.clip();
    draw(context);
    context.restore();
    await pause();
  }
}

/** The canvas as a PNG data URL, encoded by the engine away from the page's turn where it can. */
async function pngDataUrl(canvas: HTMLCanvasElement): Promise<string> {
  const blob = await new Promise<Blob | null>((resolve) => {
    try {
      canvas.toBlob(resolve, 'image/png');
    } catch {
      resolve(null);
    }
  });
  if (!blob) return canvas.toDataURL('image/png');
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.onerror = () => reject(reader.error ?? new Error('Invalid diagram image data'));
    reader.readAsDataURL(blob);
  });
}

/**
 * Renders a flowchart text to a PNG. Labels come from web pages, so mermaid
 * runs strict: no HTML labels, no scripts or links in the diagram.
 */
export async function renderMermaidToPng(text: string): Promise<RenderedDiagram> {
  const { default: mermaid } = await import('mermaid');
  mermaid.initialize({
    startOnLoad: false,
    theme: 'neutral',
    securityLevel: 'strict',
    flowchart: { curve: 'step', wrappingWidth: 300 },
  });
  const id = `mermaid-pdf-${Date.now()}-${Math.random().toString(36).slice(2)}`;
  await yieldToPage();
  const { svg: rendered } = await mermaid.render(id, text);
  if (!rendered) throw new Error('Mermaid did not return SVG');
  await yieldToPage();
  const sized = sizedSvg(rendered);
  const svg = leftAlignLabels(sized.svg);

  const image = await loadImage(`data:image/svg+xml;base64,${base64Utf8(svg)}`);
  await yieldToPage();
  let { width, height } = sized;
  if (image.naturalWidth > 0 && image.naturalHeight > 0) {
    width = image.naturalWidth;
    height = image.naturalHeight;
  }
  const scale = canvasScale(width, height);
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.round(width * scale));
  canvas.height = Math.max(1, Math.round(height * scale));
  const context = canvas.getContext('2d');
  if (!context) throw new Error('Canvas 2d context not available');
  await drawInStrips(context, canvas.width, canvas.height, (strip) => {
    strip.scale(scale, scale);
    strip.drawImage(image, 0, 0, width, height);
  });
  return { dataUrl: await pngDataUrl(canvas), width: canvas.width, height: canvas.height };
}

/** The bytes of a PNG data URL; fails on an empty one, as a too-large canvas gives. */
export function pngBytes(dataUrl: string): Uint8Array {
  const comma = dataUrl.indexOf(',');
  const data = comma < 0 ? '' : dataUrl.slice(comma + 1);
  if (!data) throw new Error('Invalid diagram image data');
  const binary = atob(data);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
