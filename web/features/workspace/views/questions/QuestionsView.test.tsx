import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import {
  QuestionCategory,
  questionCategories,
  questionCategoryPluralLabels,
} from '../../../../data/analysis/questionCategories';
import type { AnalysisQuestion, QuestionAnalysis } from '../../../../data/records';
import QuestionsView from './QuestionsView';
import { formatTimestampLabel } from './formatTimestampLabel';

const ask = (text: string, extra: Partial<AnalysisQuestion> = {}): AnalysisQuestion => ({
  id: text,
  text,
  ...extra,
});

const everyList: QuestionAnalysis = {
  confusions: [ask('Why both?')],
  missingQuestions: [ask('What about cost?')],
  followUpQuestions: [ask('Then what?')],
  supportingQuestions: [ask('Which data?')],
  bigQuestions: [ask('Does it scale?')],
};

const headings = () => screen.queryAllByRole('heading').map((heading) => heading.textContent);

describe('the question categories', () => {
  it('come in their fixed order with their headings', () => {
    expect(questionCategories.map((c) => [c, questionCategoryPluralLabels[c]])).toEqual([
      ['Big Question', 'Big Questions'],
      ['Supporting Question', 'Supporting Questions'],
      ['Follow-up Question', 'Follow-up Questions'],
      ['Missing Question', 'Missing Questions'],
      ['Confusion / Contradiction', 'Confusion / Contradiction'],
    ]);
  });

  it('show a card per category in that order, whatever the order of the lists', () => {
    render(<QuestionsView data={everyList} />);
    expect(headings()).toEqual(questionCategories.map((c) => questionCategoryPluralLabels[c]));
  });

  it('leave out empty and missing lists and colour each card by its category', () => {
    render(
      <QuestionsView
        data={{
          bigQuestions: [],
          missingQuestions: [ask('Who pays?')],
          confusions: [ask('A or B?')],
        }}
      />,
    );
    expect(headings()).toEqual(['Missing Questions', 'Confusion / Contradiction']);
    expect(screen.getByRole('region', { name: 'Missing Questions' })).toHaveStyle({
      borderLeftColor: '#fbbf24',
    });
    expect(
      screen.getByRole('region', {
        name: questionCategoryPluralLabels[QuestionCategory.ConfusionContradiction],
      }),
    ).toHaveStyle({ borderLeftColor: '#fb7185' });
  });

  it.each([
    ['no analysis', null, 'No question analysis yet. Run analysis to see questions here.'],
    [
      'five empty or missing lists',
      { bigQuestions: [], confusions: [] },
      'No questions in this analysis.',
    ],
  ])('say so for %s and show nothing else', (_, data, message) => {
    const { container } = render(<QuestionsView data={data} />);
    expect(container.querySelector('.highlight-cards-sidebar')).toHaveTextContent(message, {
      normalizeWhitespace: true,
    });
    expect(headings()).toEqual([]);
  });
});

describe('formatTimestampLabel', () => {
  it.each([
    ['1:05', '(01:05)'],
    ['(1:02:03)', '(01:02:03)'],
    ['125:30', '(125:30)'],
    ['12:34:5', '(12:34)'],
    ['  (0:00) intro', '(00:00)'],
    ['at 1:05', ''],
    ['soon', ''],
    [65, ''],
    [undefined, ''],
  ])('labels %j as %j', (text, label) => {
    expect(formatTimestampLabel(text)).toBe(label);
  });
});

describe('a question reference line', () => {
  function renderOne(question: Partial<AnalysisQuestion>, withHandler = true) {
    const onTimestampChange = vi.fn();
    render(
      <QuestionsView
        data={{ bigQuestions: [ask('Q', question)] }}
        onTimestampChange={withHandler ? onTimestampChange : undefined}
      />,
    );
    return onTimestampChange;
  }

  it.each([
    ['1:05', '(01:05) Because.', 65],
    ['(1:02:03)', '(01:02:03) Because.', 3723],
    ['125:30', '(125:30) Because.', 7530],
    ['12:34:5', '(12:34) Because.', 754],
  ])('with the time %s reads %j and sends %d seconds', (timestamp, text, seconds) => {
    const sent = renderOne({ timestamp, reasoning: 'Because.' });
    const line = screen.getByRole('button');
    expect(line).toHaveTextContent(text);
    expect(line).toHaveAttribute('tabindex', '0');
    fireEvent.click(line);
    fireEvent.keyDown(line, { key: 'Enter' });
    fireEvent.keyDown(line, { key: ' ' });
    fireEvent.keyDown(line, { key: 'a' });
    expect(sent.mock.calls).toEqual([[seconds], [seconds], [seconds]]);
  });

  it.each([
    ['a zero time', { timestamp: '0:00', reasoning: 'R' }, '(00:00) R'],
    ['a word before the time', { timestamp: 'at 1:05', reasoning: 'R' }, 'R'],
    ['no digits', { timestamp: 'later', reasoning: 'R' }, 'R'],
    ['a numeric time', { timestamp: 65 as unknown as string, reasoning: 'R' }, 'R'],
  ])('with %s is shown but cannot be activated', (_, question, text) => {
    const sent = renderOne(question);
    expect(screen.queryByRole('button')).toBeNull();
    const line = document.querySelector('.highlight-cards-sidebar-ref')!;
    expect(line).toHaveTextContent(text);
    expect(line).not.toHaveAttribute('tabindex');
    fireEvent.click(line);
    expect(sent).not.toHaveBeenCalled();
  });

  it('is left out without a reasoning, so its time cannot be activated', () => {
    renderOne({ timestamp: '1:05' });
    expect(document.querySelector('.highlight-cards-sidebar-references')).toBeNull();
  });

  it('keeps its label but is not clickable without a handler', () => {
    renderOne({ timestamp: '1:05', reasoning: 'R' }, false);
    expect(screen.queryByRole('button')).toBeNull();
    expect(document.querySelector('.highlight-cards-sidebar-ref')).toHaveTextContent('(01:05) R');
  });

  it('shows markup in a question as text', () => {
    const { container } = render(
      <QuestionsView
        data={{ bigQuestions: [ask('<img src=x onerror=alert(1)>', { reasoning: '<b>r</b>' })] }}
      />,
    );
    expect(container.querySelector('img, b')).toBeNull();
    expect(within(container).getByText('<img src=x onerror=alert(1)>')).toBeInTheDocument();
  });
});
