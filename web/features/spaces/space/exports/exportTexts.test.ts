import { describe, expect, it } from 'vitest';
import type { InsightAnalysis, QuestionAnalysis } from '../../../../data/records';
import {
  buildHighlightsText,
  buildMapMarkdown,
  buildQuestionsText,
  escapeMermaidLabel,
  flowchartOf,
} from './exportTexts';
import { exportFileBase, highlightsFileName, safeFileName } from './fileNames';

const resource = { title: 'Deep Work', link: 'https://example.com/deep' };

const analysis: InsightAnalysis = {
  analysis_id: 'a1',
  root: 'Focus',
  hierarchy: {
    branches: [
      {
        name: 'Attention "residue"',
        subbranches: [
          { name: 'Switching\ncosts', interest_type: 'insight', references: ['C:\\path', 'Two'] },
        ],
      },
      { name: 'Rituals' },
    ],
  },
};

const questions: QuestionAnalysis = {
  bigQuestions: [{ text: 'Why focus?', timestamp: ' 01:02 ', reasoning: '' }],
  supportingQuestions: [],
  confusions: [{ text: 'Rest or work?', reasoning: 'Both matter.' }, { text: 'Plain' }],
};

describe('the copy texts', () => {
  it('write the map as Markdown around a flowchart, escaping labels', () => {
    expect(buildMapMarkdown(resource, analysis)).toBe(
      [
        '# Deep Work',
        '',
        '🔗 [Open resource](https://example.com/deep)',
        '',
        '```mermaid',
        'flowchart LR',
        '  classDef category fill:#f5f0ff,stroke:#7c3aed,stroke-width:2px',
        '  classDef concept fill:#e0f2fe,stroke:#0ea5e9,stroke-width:2px',
        '  classDef description fill:#f8fafc,stroke:#94a3b8,stroke-width:1px',
        '',
        '  b0["1. Attention #quot;residue#quot;"]:::category',
        '  s0_0["Switching costs"]:::concept',
        '  b0 -.-> s0_0',
        '  r0_0_0["C:\\\\path"]:::description',
        '  s0_0 -.-> r0_0_0',
        '  r0_0_1["Two"]:::description',
        '  s0_0 -.-> r0_0_1',
        '  b1["2. Rituals"]:::category',
        '  style b0 text-align:left',
        '  style s0_0 text-align:left',
        '  style r0_0_0 text-align:left',
        '  style r0_0_1 text-align:left',
        '  style b1 text-align:left',
        '```',
      ].join('\n'),
    );
  });

  it('leave out the link lines for a resource without one, and head an untitled one', () => {
    const map = buildMapMarkdown({ title: '', link: '' }, analysis);
    expect(map.startsWith('# Untitled Resource\n\n```mermaid\n')).toBe(true);
    expect(buildHighlightsText({ title: 'T', link: '' }, analysis).startsWith('T\n\n1. ')).toBe(
      true,
    );
    expect(
      buildQuestionsText({ title: 'T', link: '' }, questions).startsWith('T\n\nQuestions\n\n'),
    ).toBe(true);
  });

  it('write the highlights as an outline', () => {
    expect(buildHighlightsText(resource, analysis)).toBe(
      'Deep Work\nhttps://example.com/deep\n\n' +
        '1. Attention "residue"\n' +
        '   • Switching\ncosts\n' +
        '     - C:\\path\n' +
        '     - Two\n\n\n' +
        '2. Rituals',
    );
  });

  it('write the questions by category, with the bracketed time and the reasoning when present', () => {
    expect(buildQuestionsText(resource, questions)).toBe(
      'Deep Work\nhttps://example.com/deep\n\nQuestions\n\n' +
        'Big Questions\n' +
        '   • Why focus?\n' +
        '     (01:02) \n\n' +
        'Confusion / Contradiction\n' +
        '   • Rest or work?\n' +
        '     Both matter.\n' +
        '   • Plain',
    );
    expect(buildQuestionsText(resource, {})).toBe(
      'Deep Work\nhttps://example.com/deep\n\nQuestions',
    );
  });

  it('are empty without something to export', () => {
    expect(buildMapMarkdown(null, analysis)).toBe('');
    expect(buildMapMarkdown(resource, { analysis_id: 'x', hierarchy: { branches: [] } })).toBe('');
    expect(buildHighlightsText(resource, null)).toBe('');
    expect(buildQuestionsText(resource, null)).toBe('');
  });

  it.each([
    [' a\\b\nc ', 'a\\\\b c'],
    ['The "best" approach', 'The #quot;best#quot; approach'],
    ['Issue #42; C#', 'Issue #35;42; C#35;'],
  ])('escape the label %j as %j', (label, escaped) => {
    expect(escapeMermaidLabel(label)).toBe(escaped);
  });

  it('give a flowchart that the diagram library reads, whatever the labels hold', async () => {
    const { default: mermaid } = await import('mermaid');
    mermaid.initialize({ startOnLoad: false, securityLevel: 'strict' });
    const tricky: InsightAnalysis = {
      analysis_id: 'a2',
      hierarchy: {
        branches: [
          {
            name: 'The "best" approach',
            subbranches: [{ name: 'C# ["quoted"]', references: ['a\\', 'end "', '#quot;'] }],
          },
        ],
      },
    };
    const flowchart = flowchartOf(buildMapMarkdown(resource, tricky));
    await expect(mermaid.parse(flowchart)).resolves.toBeTruthy();
  });

  it('take the flowchart out of its fence, or the whole text without one', () => {
    expect(flowchartOf(buildMapMarkdown(resource, analysis)).split('\n')[0]).toBe('flowchart LR');
    expect(flowchartOf('  graph TD\n a-->b  ')).toBe('graph TD\n a-->b');
  });
});

describe('exported file names', () => {
  it.each([
    ['Deep Work', 'Deep Work'],
    ['', 'export'],
    [null, 'export'],
    ['../../etc/passwd', '-..-etc-passwd'],
    ['a/b\\c:d*e?f"g<h>i|j', 'a-b-c-d-e-f-g-h-i-j'],
    ['..hidden', 'hidden'],
    ['CON. ', 'CON'],
    ['tab\there\nnew', 'tab here new'],
    ['nul\u0000 and \u0007bell', 'nul and bell'],
    ['photo\u202egpj.exe', 'photogpj.exe'],
    ['\u2066isolated\u2069 \u200fmarks\u200e', 'isolated marks'],
    ['c1\u0085\u009fcontrols', 'c1controls'],
    ['  spaced   out  ', 'spaced out'],
    ['x'.repeat(300), 'x'.repeat(120)],
  ])('of the title %j begin with %j', (title, base) => {
    expect(exportFileBase(title)).toBe(base);
  });

  it('keep a safe name whole and make the time stamp of the highlights document safe', () => {
    expect(safeFileName('Deep Work-map.pdf')).toBe('Deep Work-map.pdf');
    expect(highlightsFileName('Deep Work', new Date('2026-12-14T09:30:00.000Z'))).toBe(
      'Deep Work-2026-12-14T09-30-00.000Z.pdf',
    );
  });
});
