import type { RenderedDiagram } from './pdfExports';

/** Largest side of an exported image, in pixels, and its largest area. */
export const maxCanvasSide = 8192;
export const maxCanvasArea = 32 * 1024 * 1024;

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

function loadImage(source: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('Failed to load rendered Mermaid image'));
    image.src = source;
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
  const { svg: rendered } = await mermaid.render(id, text);
  if (!rendered) throw new Error('Mermaid did not return SVG');
  const sized = sizedSvg(rendered);
  const svg = leftAlignLabels(sized.svg);

  const image = await loadImage(`data:image/svg+xml;base64,${base64Utf8(svg)}`);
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
  context.scale(scale, scale);
  context.drawImage(image, 0, 0, width, height);
  return { dataUrl: canvas.toDataURL('image/png'), width: canvas.width, height: canvas.height };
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
