// PDF.js alone: the document of `?url=` read and its first page drawn at
// the width the preview draws it, with the client's own loading of the
// library; the mark "pdf-first-page" says when (as the preview's does).
import { loadPdfLibrary } from '../../web/features/workspace/preview/pdfLibrary';

async function drawFirstPage() {
  const url = new URL(location.href).searchParams.get('url') ?? '';
  const library = await loadPdfLibrary();
  const document = await library.getDocument({
    url,
    withCredentials: false,
    isEvalSupported: false,
  }).promise;
  const page = await document.getPage(1);
  const unscaled = page.getViewport({ scale: 1 });
  const viewport = page.getViewport({ scale: (600 * (devicePixelRatio || 1)) / unscaled.width });
  const canvas = window.document.getElementById('page') as HTMLCanvasElement;
  canvas.width = Math.floor(viewport.width);
  canvas.height = Math.floor(viewport.height);
  await page.render({ canvas, canvasContext: canvas.getContext('2d')!, viewport }).promise;
  performance.mark('pdf-first-page');
}

void drawFirstPage();
