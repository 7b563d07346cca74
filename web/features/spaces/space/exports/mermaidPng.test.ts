import { describe, expect, it, vi } from 'vitest';
import { leftAlignLabels, pngBytes, renderMermaidToPng } from './mermaidPng';

const mermaid = vi.hoisted(() => ({
  initialize: vi.fn(),
  render: vi.fn(),
}));
vi.mock('mermaid', () => ({ default: mermaid }));

describe('rendering the map', () => {
  it('runs mermaid strict, since the labels come from web pages', async () => {
    mermaid.render.mockRejectedValue(new Error('Parse error on line 2'));
    await expect(renderMermaidToPng('flowchart LR\n  a[')).rejects.toThrow('Parse error on line 2');
    expect(mermaid.initialize).toHaveBeenCalledWith({
      startOnLoad: false,
      theme: 'neutral',
      securityLevel: 'strict',
      flowchart: { curve: 'step', wrappingWidth: 300 },
    });
    expect(mermaid.render.mock.calls[0]![0]).toMatch(/^mermaid-pdf-\d+-[0-9a-z]+$/);
  });

  it('fails without an SVG', async () => {
    mermaid.render.mockResolvedValue({ svg: '' });
    await expect(renderMermaidToPng('flowchart LR')).rejects.toThrow('Mermaid did not return SVG');
  });

  it('starts node labels at the left edge of their shape', () => {
    const svg =
      '<svg xmlns="http://www.w3.org/2000/svg"><g class="node"><rect x="-40"/><text x="0">a</text></g>' +
      '<g class="node"><text x="5">b</text></g></svg>';
    const out = leftAlignLabels(svg);
    expect(out).toContain('<text x="-32" text-anchor="start">a</text>');
    expect(out).toContain('<text x="5" text-anchor="start">b</text>');
    expect(leftAlignLabels('<svg><unclosed></svg>')).toBe('<svg><unclosed></svg>');
  });

  it('refuses the empty image a too-large canvas gives', () => {
    expect(() => pngBytes('data:,')).toThrow('Invalid diagram image data');
    expect(Array.from(pngBytes('data:image/png;base64,AAEC'))).toEqual([0, 1, 2]);
  });
});
