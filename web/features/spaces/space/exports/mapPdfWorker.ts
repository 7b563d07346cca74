/// <reference lib="webworker" />
/**
 * Writes the map document away from the page: embedding a large diagram
 * (decoding its PNG and compressing it again) takes seconds.
 */
import { jsPDF } from 'jspdf';
import type { MapPdfAnswer, MapPdfJob } from './mapPdf';
import { buildMapPdf } from './pdfExports';

const scope = self as unknown as DedicatedWorkerGlobalScope;

scope.onmessage = (event: MessageEvent<MapPdfJob>) => {
  const { header, image, siteDomain } = event.data;
  let answer: MapPdfAnswer;
  try {
    const bytes = buildMapPdf(jsPDF, header, image, siteDomain).output('arraybuffer');
    answer = { ok: true, bytes };
    scope.postMessage(answer, [bytes]);
  } catch (error) {
    answer = { ok: false, message: error instanceof Error ? error.message : String(error) };
    scope.postMessage(answer);
  }
};
