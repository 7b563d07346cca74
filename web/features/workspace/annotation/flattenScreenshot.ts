import { arrowHead, rectangleBox } from './annotationGeometry';
import { AnnotationTool, type Annotation } from './annotationTypes';

function loadScreenshot(address: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('Failed to load screenshot image'));
    image.src = address;
  });
}

/** Draws the marks onto a context of the image's natural size; `scale` is natural ÷ shown width. */
export function drawAnnotations(
  context: CanvasRenderingContext2D,
  annotations: Annotation[],
  width: number,
  height: number,
  scale: number,
): void {
  const px = (x: number) => (x / 100) * width;
  const py = (y: number) => (y / 100) * height;
  for (const annotation of annotations) {
    const color = annotation.color || '#ff0000';
    if (annotation.type === AnnotationTool.RECTANGLE) {
      const box = rectangleBox(annotation);
      context.strokeStyle = color;
      context.lineWidth = 3 * scale;
      context.strokeRect(
        px(box.left),
        py(box.top),
        px(box.right) - px(box.left),
        py(box.bottom) - py(box.top),
      );
    } else if (annotation.type === AnnotationTool.ARROW) {
      const [x1, y1] = [px(annotation.x), py(annotation.y)];
      const [x2, y2] = [px(annotation.endX ?? annotation.x), py(annotation.endY ?? annotation.y)];
      context.strokeStyle = color;
      context.fillStyle = color;
      context.lineWidth = 3 * scale;
      context.lineCap = 'round';
      context.beginPath();
      context.moveTo(x1, y1);
      context.lineTo(x2, y2);
      context.stroke();
      const [left, right] = arrowHead(x1, y1, x2, y2, 15 * scale);
      context.beginPath();
      context.moveTo(x2, y2);
      context.lineTo(...left);
      context.lineTo(...right);
      context.closePath();
      context.fill();
    } else if (annotation.type === AnnotationTool.TEXT && annotation.text) {
      const fontSize = (annotation.fontSize ?? 16) * scale;
      context.font = `${fontSize}px Arial, sans-serif`;
      context.fillStyle = color;
      context.textAlign = 'left';
      context.textBaseline = 'alphabetic';
      context.shadowColor = 'transparent';
      context.fillText(
        annotation.text,
        px(annotation.x) + 8 * scale,
        py(annotation.y) + 4 * scale + 0.8 * fontSize,
      );
    }
  }
}

/**
 * The screenshot with its marks burnt in, as one JPEG at its natural size,
 * line widths and fonts scaled from the shown size.
 */
export async function flattenScreenshot(
  imageAddress: string,
  annotations: Annotation[],
  shownWidth: number,
): Promise<Blob> {
  const image = await loadScreenshot(imageAddress);
  const canvas = document.createElement('canvas');
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const context = canvas.getContext('2d');
  if (!context) throw new Error('Could not get canvas context');
  context.drawImage(image, 0, 0);
  const scale = shownWidth > 0 ? canvas.width / shownWidth : 1;
  drawAnnotations(context, annotations, canvas.width, canvas.height, scale);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/jpeg', 1));
  if (!blob) throw new Error('Failed to create image blob');
  return blob;
}
