import type { jsPDF } from 'jspdf';
import type { InsightAnalysis, QuestionAnalysis } from '../../../../data/records';
import { highlightBranchesOf, nonEmptyQuestionGroups, questionDetail } from './exportTexts';

/** jsPDF's constructor, loaded on first use by the page and directly by tests. */
export type PdfConstructor = new () => jsPDF;

export interface RenderedDiagram {
  dataUrl: string;
  width: number;
  height: number;
}

interface Header {
  /** The printed title: the resource's title, else "export". */
  title: string;
  link?: string | null;
}

/** A document being written: its jsPDF object and the current baseline in millimetres. */
class Writer {
  y: number;
  private boxTop = 0;

  constructor(
    readonly doc: jsPDF,
    private readonly top: number,
  ) {
    this.y = top;
  }

  font(style: 'normal' | 'bold' | 'italic', size: number, grey?: number) {
    this.doc.setFont('helvetica', style);
    this.doc.setFontSize(size);
    if (grey === undefined) this.doc.setTextColor(0, 0, 0);
    else this.doc.setTextColor(grey, grey, grey);
  }

  split(text: string, width: number): string[] {
    return this.doc.splitTextToSize(text, width) as string[];
  }

  pageBreak() {
    this.doc.addPage();
    this.y = this.top;
  }

  /** Writes each wrapped line at x, stepping down; `before` runs ahead of every line. */
  lines(lines: string[], x: number, step: number, before?: () => void) {
    lines.forEach((line) => {
      before?.();
      this.doc.text(line, x, this.y);
      this.y += step;
    });
  }

  openBox(reference: number) {
    this.boxTop = reference;
  }

  /** Outlines the part of the box on this page. */
  closeBox() {
    this.doc.setDrawColor(128, 128, 128);
    this.doc.setLineWidth(0.5);
    const width = this.doc.internal.pageSize.getWidth() - 30;
    this.doc.rect(15, this.boxTop - 5, width, this.y - this.boxTop + 10);
  }

  /** Closes the box part, breaks the page and opens the box again at `reference`. */
  breakInsideBox(reference: number) {
    this.closeBox();
    this.pageBreak();
    this.boxTop = reference;
  }
}

/** "powered by {site}" at the left and "Page i of N" ending 20 mm from the right, on every page. */
export function addFooters(doc: jsPDF, siteDomain: string) {
  const pages = doc.getNumberOfPages();
  const pageWidth = doc.internal.pageSize.getWidth();
  const pageHeight = doc.internal.pageSize.getHeight();
  for (let page = 1; page <= pages; page++) {
    doc.setPage(page);
    doc.setFont('helvetica', 'normal');
    doc.setFontSize(10);
    doc.setTextColor(128, 128, 128);
    const label = `Page ${page} of ${pages}`;
    const width = (doc.getStringUnitWidth(label) * 10) / doc.internal.scaleFactor;
    doc.text(`powered by ${siteDomain}`, 20, pageHeight - 10);
    doc.text(label, pageWidth - 20 - width, pageHeight - 10);
  }
}

/** The grey link lines under a title, then black again and 4 mm more. */
function linkLines(w: Writer, link: string, breakPast?: number) {
  w.font('normal', 10, 100);
  w.lines(w.split(link, 170), 20, 6, () => {
    if (breakPast !== undefined && w.y > breakPast) w.pageBreak();
  });
  w.doc.setTextColor(0, 0, 0);
  w.y += 4;
}

/** The map document: title, link and the rendered flowchart. */
export function buildMapPdf(
  Pdf: PdfConstructor,
  header: Header,
  image: RenderedDiagram,
  siteDomain: string,
) {
  const w = new Writer(new Pdf(), 25);
  w.font('bold', 18);
  w.lines(w.split(header.title, 170), 20, 10, () => {
    if (w.y > 270) w.pageBreak();
  });
  if (header.link) linkLines(w, header.link, 272);
  w.y += 10;
  const pageHeight = w.doc.internal.pageSize.getHeight();
  // Title and link may leave no room on their page: the image then opens the next one.
  if (pageHeight - w.y - 30 <= 0) w.pageBreak();
  const scale = Math.min(170 / image.width, (pageHeight - w.y - 30) / image.height, 1);
  w.doc.addImage(
    image.dataUrl,
    'PNG',
    20,
    w.y,
    image.width * scale,
    image.height * scale,
    undefined,
    'FAST',
  );
  addFooters(w.doc, siteDomain);
  return w.doc;
}

/** The highlights document: one box per branch with its sub-branches and references. */
export function buildHighlightsPdf(
  Pdf: PdfConstructor,
  header: Header,
  analysis: InsightAnalysis,
  siteDomain: string,
) {
  const w = new Writer(new Pdf(), 30);
  w.y = 20;
  w.font('normal', 14);
  w.lines(w.split(header.title, 170), 20, 8);
  if (header.link) linkLines(w, header.link);
  w.y += 6;
  w.font('normal', 14);
  w.doc.text(analysis.root || 'Highlights', 20, w.y);
  w.y += 12;

  const branches = analysis.hierarchy?.branches ?? [];
  highlightBranchesOf(analysis).forEach((entry, i) => {
    if (w.y > 250) w.pageBreak();
    w.openBox(w.y - 5);
    w.font('bold', 16);
    const headingLines = w
      .split(`${i + 1}. ${entry.title}`, 170)
      .map((line, n) => (n ? `    ${line}` : line));
    w.lines(headingLines, 20, 10);
    for (const sub of branches[i]?.subbranches ?? []) {
      if (w.y > 268) w.breakInsideBox(25);
      if (sub.interest_type) {
        w.font('italic', 12);
        w.doc.text(sub.interest_type, 30, w.y);
        w.y += 8;
      }
      if (sub.name) {
        w.font('bold', 14);
        w.lines(w.split(sub.name, 130), 40, 8);
      }
      for (const reference of sub.references ?? []) {
        if (w.y > 270) w.breakInsideBox(25);
        w.font('normal', 12);
        const lines = w.split(reference, 130).map((line, n) => (n ? `  ${line}` : `• ${line}`));
        w.lines(lines, 50, 6);
      }
      w.y += 8;
    }
    w.closeBox();
    w.y += 15;
  });
  addFooters(w.doc, siteDomain);
  return w.doc;
}

/** The questions document: one box per non-empty category. */
export function buildQuestionsPdf(
  Pdf: PdfConstructor,
  header: Header,
  analysis: QuestionAnalysis,
  siteDomain: string,
) {
  const w = new Writer(new Pdf(), 25);
  w.font('normal', 14);
  w.lines(w.split(header.title, 170), 20, 8, () => {
    if (w.y > 270) w.pageBreak();
  });
  if (header.link) linkLines(w, header.link, 272);
  w.y += 6;
  w.font('normal', 14);
  w.doc.text('Questions', 20, w.y);
  w.y += 12;

  const breakPast = (limit: number) => () => {
    if (w.y > limit) w.breakInsideBox(20);
  };
  for (const group of nonEmptyQuestionGroups(analysis)) {
    if (w.y > 255) w.pageBreak();
    w.openBox(w.y - 5);
    w.font('bold', 14);
    w.doc.text(group.heading, 20, w.y);
    w.y += 10;
    for (const question of group.questions) {
      breakPast(268)();
      w.font('normal', 11);
      w.lines(w.split(`• ${question.text ?? ''}`, 160), 25, 6, breakPast(275));
      const detail = questionDetail(question);
      if (detail) {
        w.font('normal', 9, 100);
        w.lines(w.split(`  ${detail}`, 155), 30, 5, breakPast(275));
        w.doc.setTextColor(0, 0, 0);
        w.y += 4;
      }
    }
    w.closeBox();
    w.y += 15;
  }
  addFooters(w.doc, siteDomain);
  return w.doc;
}
