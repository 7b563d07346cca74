import { Fragment, type ReactNode } from 'react';

/** A piece of one line: its text and whether it is shown bold. */
interface Run {
  text: string;
  bold: boolean;
}

const boldPair = /\*\*(.+?)\*\*/g;
const listKey = /- ([A-Z][A-Za-z\s]+:)/g;
const sectionHeader = /^(?:[A-Z][A-Za-z0-9\s\-&/()]+|[A-Z0-9\s\-&/()]+):$/;

/**
 * The text without its "**" markers and, for each of its characters,
 * whether it is bold: the text between a pair of "**" on one line, and the
 * words from a capital letter to the colon after a "- ".
 */
function boldMask(text: string): { shown: string; bold: boolean[] } {
  let shown = '';
  const bold: boolean[] = [];
  const append = (part: string, isBold: boolean) => {
    shown += part;
    for (let i = 0; i < part.length; ++i) bold.push(isBold);
  };
  let from = 0;
  for (const match of text.matchAll(boldPair)) {
    append(text.slice(from, match.index), false);
    append(match[1]!, true);
    from = match.index + match[0].length;
  }
  append(text.slice(from), false);
  for (const match of shown.matchAll(listKey)) {
    const start = match.index + 2;
    bold.fill(true, start, start + match[1]!.length);
  }
  return { shown, bold };
}

/** The runs of `shown[start, end)` with `start` and `end` trimmed of white space. */
function runsOf(shown: string, bold: boolean[], start: number, end: number): Run[] {
  while (start < end && /\s/.test(shown[start]!)) ++start;
  while (end > start && /\s/.test(shown[end - 1]!)) --end;
  const runs: Run[] = [];
  for (let i = start; i < end; ++i) {
    const last = runs[runs.length - 1];
    if (last && last.bold === bold[i]) last.text += shown[i];
    else runs.push({ text: shown[i]!, bold: bold[i]! });
  }
  return runs;
}

function renderLine(runs: Run[]): ReactNode {
  if (runs.length === 1 && runs[0]!.bold)
    return <strong className="exercise-modal-bold-block">{runs[0]!.text}</strong>;
  return runs.map((run, i) =>
    run.bold ? <strong key={i}>{run.text}</strong> : <Fragment key={i}>{run.text}</Fragment>,
  );
}

/**
 * An exercise's text as paragraphs: blocks split at blank lines, lines joined
 * by line breaks, lines such as "Key Concepts:" as section headers, and bold
 * runs. Everything is built as elements, so markup inside the exercise's text
 * is shown as text and never runs.
 */
export function formatExerciseContent(content: string | null | undefined): ReactNode[] {
  if (!content) return [];
  const { shown, bold } = boldMask(content);
  const rawLines = content.split('\n');
  const paragraphs: ReactNode[] = [];
  let open: Run[][] = [];
  const close = () => {
    if (open.length === 0) return;
    const lines = open;
    open = [];
    paragraphs.push(
      <p key={paragraphs.length}>
        {lines.map((runs, i) => (
          <Fragment key={i}>
            {i > 0 && <br />}
            {renderLine(runs)}
          </Fragment>
        ))}
      </p>,
    );
  };
  // The "**" markers never span a line, so the lines of the shown text
  // match the written lines one for one.
  let start = 0;
  for (const raw of rawLines) {
    let end = shown.indexOf('\n', start);
    if (end === -1) end = shown.length;
    if (raw.length === 0) {
      close();
    } else if (sectionHeader.test(raw.trim())) {
      close();
      paragraphs.push(
        <p key={paragraphs.length} className="exercise-modal-section-header">
          <strong>{raw.trim()}</strong>
        </p>,
      );
    } else {
      const runs = runsOf(shown, bold, start, end);
      if (runs.length > 0) open.push(runs);
    }
    start = end + 1;
  }
  close();
  return paragraphs;
}
