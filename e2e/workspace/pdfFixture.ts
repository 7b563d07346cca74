import { createServer, type Server } from 'node:http';

/** Page sizes in points: every tenth page lies on its side. */
export const bookPageSize = (page: number) => (page % 10 === 0 ? { width: 400, height: 300 } : { width: 300, height: 400 });

/**
 * A PDF of `pages` pages, written out by hand (objects, offsets and all).
 * Each page draws a small black box in its top left corner; the last page
 * is black all over, so a test can tell it is drawn.
 */
export function bookPdf(pages: number, { pageBytes = 0 }: { pageBytes?: number } = {}): Buffer {
  // Comment lines in each page's drawing bring the file to a real manual's weight.
  const padding = pageBytes > 0 ? `${'% filler '.padEnd(79, '.')}\n`.repeat(Math.ceil(pageBytes / 80)) : '';
  const objects: string[] = ['<< /Type /Catalog /Pages 2 0 R >>'];
  // Object 2 is the page tree; page n is object 2n + 1, its drawing 2n + 2.
  const kids = Array.from({ length: pages }, (_, index) => `${2 * index + 3} 0 R`).join(' ');
  objects.push(`<< /Type /Pages /Kids [${kids}] /Count ${pages} >>`);
  for (let page = 1; page <= pages; page += 1) {
    const { width, height } = bookPageSize(page);
    const drawing =
      padding + (page === pages ? `0 0 0 rg 0 0 ${width} ${height} re f` : `0 0 0 rg 10 ${height - 40} 30 30 re f`);
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${width} ${height}] /Contents ${2 * page + 2} 0 R /Resources << >> >>`,
    );
    objects.push(`<< /Length ${drawing.length} >>\nstream\n${drawing}\nendstream`);
  }
  let text = '%PDF-1.4\n';
  const offsets: number[] = [];
  objects.forEach((body, index) => {
    offsets.push(text.length);
    text += `${index + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = text.length;
  text += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) text += `${String(offset).padStart(10, '0')} 00000 n \n`;
  text += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(text, 'latin1');
}

/** A loopback site standing for an outside host that lets other sites read its PDFs. */
export class PdfSite {
  readonly requests: string[] = [];
  private constructor(
    private readonly server: Server,
    readonly origin: string,
  ) {}

  /** `bytesPerSecond`: the files are sent at that pace, as over a network (at once when absent). */
  static async start(files: Record<string, Buffer>, { bytesPerSecond }: { bytesPerSecond?: number } = {}): Promise<PdfSite> {
    let site: PdfSite | null = null;
    const server = createServer((request, response) => {
      const path = (request.url ?? '').split('?')[0] ?? '';
      site?.requests.push(path);
      const file = files[path];
      if (file === undefined) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, {
        'Content-Type': 'application/pdf',
        'Content-Length': file.length,
        'Access-Control-Allow-Origin': '*',
      });
      if (!bytesPerSecond) {
        response.end(file);
        return;
      }
      // 20 slices a second.
      const slice = Math.max(1, Math.ceil(bytesPerSecond / 20));
      let sent = 0;
      const timer = setInterval(() => {
        const next = file.subarray(sent, sent + slice);
        sent += next.length;
        if (sent >= file.length) {
          clearInterval(timer);
          response.end(next);
        } else response.write(next);
      }, 50);
      response.on('close', () => clearInterval(timer));
    });
    await new Promise<void>((resolve, reject) => {
      server.once('error', reject);
      server.listen(0, '127.0.0.1', () => resolve());
    });
    const address = server.address();
    if (address === null || typeof address === 'string') throw new Error('the PDF site has no port');
    site = new PdfSite(server, `http://127.0.0.1:${address.port}`);
    return site;
  }

  async stop(): Promise<void> {
    this.server.closeAllConnections();
    await new Promise<void>((resolve) => this.server.close(() => resolve()));
  }
}
