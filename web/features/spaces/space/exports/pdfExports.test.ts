// @vitest-environment node
import { jsPDF } from 'jspdf';
import { deflateSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import type { InsightAnalysis, QuestionAnalysis } from '../../../../data/records';
import { buildHighlightsPdf, buildMapPdf, buildQuestionsPdf } from './pdfExports';
import { canvasScale, maxCanvasArea, maxCanvasSide, sizedSvg } from './mermaidPng';

/** A small grey RGB PNG as a data URL, built here so that the test needs no image file. */
function pngDataUrl(width: number, height: number): string {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes: Buffer) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff]! ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.alloc((width * 3 + 1) * height, 0x80);
  for (let y = 0; y < height; y++) rows[y * (width * 3 + 1)] = 0;
  const file = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
  return `data:image/png;base64,${file.toString('base64')}`;
}

const png = pngDataUrl(8, 4);

/** The text drawn on each page, as jsPDF writes its uncompressed content streams. */
function pageTexts(doc: jsPDF): string[] {
  const pages: string[] = [];
  for (let page = 1; page <= doc.getNumberOfPages(); page++) {
    const content = (doc.internal as unknown as { pages: string[][] }).pages[page]!.join('\n');
    pages.push(
      [...content.matchAll(/\((.*)\) Tj/g)]
        .map((match) => match[1]!.replace(/\\(.)/g, '$1'))
        .join('\n'),
    );
  }
  return pages;
}

function footers(doc: jsPDF): string[] {
  return pageTexts(doc).map((text) =>
    text
      .split('\n')
      .filter((line) => /^Page \d+ of \d+$/.test(line))
      .join(),
  );
}

const header = { title: 'Deep Work', link: 'https://example.com/deep' };

describe('the PDF documents', () => {
  it('puts the map under its title and link on one page', () => {
    const doc = buildMapPdf(
      jsPDF,
      header,
      { dataUrl: png, width: 3200, height: 1600 },
      'quorvandelle.ai',
    );
    expect(doc.getNumberOfPages()).toBe(1);
    const [text] = pageTexts(doc);
    expect(text).toContain('Deep Work');
    expect(text).toContain('https://example.com/deep');
    expect(text).toContain('powered by quorvandelle.ai');
    expect(footers(doc)).toEqual(['Page 1 of 1']);
    expect(doc.output()).toMatch(/\/Subtype \/Image/);
  });

  it('opens a new page for the map when a long title leaves no room', () => {
    const long = { title: 'word '.repeat(600), link: null };
    const doc = buildMapPdf(jsPDF, long, { dataUrl: png, width: 2, height: 1 }, 'quorvandelle.ai');
    expect(doc.getNumberOfPages()).toBeGreaterThan(1);
    expect(footers(doc).at(-1)).toBe(`Page ${doc.getNumberOfPages()} of ${doc.getNumberOfPages()}`);
  });

  it('boxes the highlights branch by branch and numbers every page', () => {
    const analysis: InsightAnalysis = {
      analysis_id: 'a',
      root: 'Focus',
      hierarchy: {
        branches: Array.from({ length: 6 }, (_, i) => ({
          name: i === 1 ? '' : `Branch name ${i}`,
          subbranches: Array.from({ length: 3 }, (_, j) => ({
            name: `Idea ${i}.${j}`,
            interest_type: 'insight',
            references: Array.from({ length: 3 }, (_, k) => `Reference ${i}.${j}.${k} `.repeat(6)),
          })),
        })),
      },
    };
    const doc = buildHighlightsPdf(jsPDF, header, analysis, 'quorvandelle.ai');
    const pages = doc.getNumberOfPages();
    expect(pages).toBeGreaterThanOrEqual(3);
    expect(footers(doc)).toEqual(
      Array.from({ length: pages }, (_, i) => `Page ${i + 1} of ${pages}`),
    );
    const all = pageTexts(doc).join('\n');
    expect(all).toContain('Focus');
    expect(all).toContain('1. Branch name 0');
    expect(all).toContain('2. Branch 2');
    expect(all).toMatch(/Reference 0\.0\.0/);
    expect(doc.output()).toMatch(/ re\nS/);
  });

  it('lists the questions by category with their time and reasoning', () => {
    const analysis: QuestionAnalysis = {
      bigQuestions: Array.from({ length: 40 }, (_, i) => ({
        text: `Question ${i} `.repeat(8),
        timestamp: i % 2 ? '01:02' : '',
        reasoning: i % 3 ? 'Because.' : '',
      })),
      confusions: [{ text: 'Last one' }],
    };
    const doc = buildQuestionsPdf(jsPDF, header, analysis, 'quorvandelle.ai');
    const pages = doc.getNumberOfPages();
    expect(pages).toBeGreaterThan(1);
    expect(footers(doc)[0]).toBe(`Page 1 of ${pages}`);
    const all = pageTexts(doc).join('\n');
    expect(all).toContain('Questions');
    expect(all).toContain('Big Questions');
    expect(all).toContain('Confusion / Contradiction');
    expect(all).toContain('  (01:02) Because.');
    expect(all).not.toContain('Supporting Questions');
  });

  it('places "Page i of N" so that it ends 20 mm from the right edge', () => {
    const doc = buildQuestionsPdf(jsPDF, header, { bigQuestions: [{ text: 'One' }] }, 'x');
    const match = /([\d.]+) ([\d.]+) Td\n\(Page 1 of 1\) Tj/.exec(
      (doc.internal as unknown as { pages: string[][] }).pages[1]!.join('\n'),
    );
    expect(match).not.toBeNull();
    const width = (doc.getStringUnitWidth('Page 1 of 1') * 10) / doc.internal.scaleFactor;
    const x = Number(match![1]) / doc.internal.scaleFactor;
    expect(x + width).toBeCloseTo(210 - 20, 1);
  });
});

describe('the rendered map image', () => {
  it('is at least twice the diagram, and at least 3200 wide or 2400 high', () => {
    expect(canvasScale(800, 600)).toBe(4);
    expect(canvasScale(3000, 1000)).toBeCloseTo(2.4);
    expect(canvasScale(2000, 1500)).toBe(2);
  });

  it('never asks for a canvas beyond the caps, however large the diagram', () => {
    for (const [w, h] of [
      [20000, 300],
      [300, 20000],
      [6000, 6000],
      [100000, 100000],
    ] as const) {
      const scale = canvasScale(w, h);
      expect(Math.round(w * scale)).toBeLessThanOrEqual(maxCanvasSide);
      expect(Math.round(h * scale)).toBeLessThanOrEqual(maxCanvasSide);
      expect(w * scale * h * scale).toBeLessThanOrEqual(maxCanvasArea * 1.0001);
    }
  });

  it('takes its size from the viewBox and writes it into the opening tag', () => {
    const sized = sizedSvg(
      `<svg id="m" width="100%" style="max-width: 812px" viewBox='0 0 812.4 300.6' height="1"><g/></svg>`,
    );
    expect(sized.width).toBe(812);
    expect(sized.height).toBe(301);
    expect(sized.svg).toBe(
      `<svg width="812" height="301" id="m" style="max-width: 812px" viewBox='0 0 812.4 300.6'><g/></svg>`,
    );
    expect(sizedSvg('<svg viewBox="0 0 0 10"></svg>')).toMatchObject({ width: 800, height: 600 });
  });
});
