import type {
  AnalysisQuestion,
  InsightAnalysis,
  QuestionAnalysis,
  Resource,
} from '../../../../data/records';

/** What the exports read of the open resource. */
export type ExportResource = Pick<Resource, 'title' | 'link'> | null | undefined;

/** The question groups in the order every export prints them, with their headings. */
export const questionGroups = [
  { field: 'bigQuestions', heading: 'Big Questions' },
  { field: 'supportingQuestions', heading: 'Supporting Questions' },
  { field: 'followUpQuestions', heading: 'Follow-up Questions' },
  { field: 'missingQuestions', heading: 'Missing Questions' },
  { field: 'confusions', heading: 'Confusion / Contradiction' },
] as const satisfies readonly { field: keyof QuestionAnalysis; heading: string }[];

/** The non-empty groups of a question analysis, in print order. */
export function nonEmptyQuestionGroups(analysis: QuestionAnalysis) {
  return questionGroups
    .map(({ field, heading }) => ({
      heading,
      questions: (analysis[field] ?? []) as AnalysisQuestion[],
    }))
    .filter((group) => group.questions.length > 0);
}

/** The second line of a question: "(timestamp) reasoning", each part only when present; empty when neither is. */
export function questionDetail(question: AnalysisQuestion): string {
  const timestamp = (question.timestamp ?? '').trim();
  const reasoning = (question.reasoning ?? '').trim();
  if (!timestamp && !reasoning) return '';
  return `${timestamp ? `(${timestamp}) ` : ''}${reasoning}`;
}

/**
 * A node label of the flowchart, for its double-quoted form: backslashes
 * doubled, line feeds as spaces, trimmed. The flowchart syntax has no escape
 * inside quotes but its entity codes, so a double quote is written as
 * "#quot;", and a "#" as "#35;" so that a label's own text never reads as a
 * code.
 */
export function escapeMermaidLabel(text: string): string {
  return text
    .replace(/\\/g, '\\\\')
    .replace(/#/g, '#35;')
    .replace(/"/g, '#quot;')
    .replace(/\n/g, ' ')
    .trim();
}

function branchesOf(analysis: InsightAnalysis | null | undefined) {
  return analysis?.hierarchy?.branches ?? [];
}

/** The map as Markdown around a Mermaid flowchart; empty without branches or resource. */
export function buildMapMarkdown(
  resource: ExportResource,
  analysis: InsightAnalysis | null | undefined,
): string {
  const branches = branchesOf(analysis);
  if (!resource || branches.length === 0) return '';
  const lines = [`# ${resource.title || 'Untitled Resource'}`];
  if (resource.link) lines.push('', `🔗 [Open resource](${resource.link})`);
  lines.push(
    '',
    '```mermaid',
    'flowchart LR',
    '  classDef category fill:#f5f0ff,stroke:#7c3aed,stroke-width:2px',
    '  classDef concept fill:#e0f2fe,stroke:#0ea5e9,stroke-width:2px',
    '  classDef description fill:#f8fafc,stroke:#94a3b8,stroke-width:1px',
    '',
  );
  const ids: string[] = [];
  const node = (id: string, label: string, kind: string) => {
    ids.push(id);
    lines.push(`  ${id}["${escapeMermaidLabel(label)}"]:::${kind}`);
  };
  branches.forEach((branch, i) => {
    const branchId = `b${i}`;
    node(branchId, `${i + 1}. ${branch.name ?? ''}`, 'category');
    (branch.subbranches ?? []).forEach((sub, j) => {
      const subId = `s${i}_${j}`;
      node(subId, sub.name ?? '', 'concept');
      lines.push(`  ${branchId} -.-> ${subId}`);
      (sub.references ?? []).forEach((reference, k) => {
        const referenceId = `r${i}_${j}_${k}`;
        node(referenceId, reference, 'description');
        lines.push(`  ${subId} -.-> ${referenceId}`);
      });
    });
  });
  for (const id of ids) lines.push(`  style ${id} text-align:left`);
  lines.push('```');
  return lines.join('\n');
}

function heading(resource: NonNullable<ExportResource>): string {
  return `${resource.title || 'Untitled Resource'}\n${resource.link ? `${resource.link}\n` : ''}\n`;
}

/** The highlights as an indented outline; empty without branches or resource. */
export function buildHighlightsText(
  resource: ExportResource,
  analysis: InsightAnalysis | null | undefined,
): string {
  const branches = branchesOf(analysis);
  if (!resource || branches.length === 0) return '';
  let text = heading(resource);
  branches.forEach((branch, i) => {
    text += `${i + 1}. ${branch.name ?? ''}\n`;
    for (const sub of branch.subbranches ?? []) {
      text += `   • ${sub.name ?? ''}\n`;
      for (const reference of sub.references ?? []) text += `     - ${reference}\n`;
    }
    text += '\n\n';
  });
  return text.trimEnd();
}

/** The questions by category; empty without a question analysis or resource. */
export function buildQuestionsText(
  resource: ExportResource,
  analysis: QuestionAnalysis | null | undefined,
): string {
  if (!resource || !analysis) return '';
  let text = `${heading(resource)}Questions\n\n`;
  for (const group of nonEmptyQuestionGroups(analysis)) {
    text += `${group.heading}\n`;
    for (const question of group.questions) {
      text += `   • ${question.text ?? ''}\n`;
      const detail = questionDetail(question);
      if (detail) text += `     ${detail}\n`;
    }
    text += '\n';
  }
  return text.trimEnd();
}

/** The flowchart between the opening fence and the closing backticks, trimmed; the whole text without a fence. */
export function flowchartOf(markdown: string): string {
  const match = /```mermaid\n([\s\S]*?)```/.exec(markdown);
  return (match ? match[1]! : markdown).trim();
}

/** The one per branch entries the highlights document prints. */
export function highlightBranchesOf(analysis: InsightAnalysis | null | undefined) {
  return branchesOf(analysis).map((branch, i) => ({
    id: String(i),
    title: branch.name || `Branch ${i + 1}`,
  }));
}
