import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { formatExerciseContent } from './formatExerciseContent';

/** The paragraphs as markup, to compare the structure the formatter builds. */
function markup(text: string) {
  const { container } = render(<div>{formatExerciseContent(text)}</div>);
  return container.firstElementChild!.innerHTML;
}

describe('formatExerciseContent', () => {
  it('shows markup inside a lesson as text, never as elements', () => {
    const attack = '<img src=x onerror=alert(1)>';
    const { container } = render(
      <div>{formatExerciseContent(`Intro ${attack}\n**${attack}**`)}</div>,
    );
    expect(container.querySelector('img')).toBeNull();
    expect(container).toHaveTextContent(`Intro ${attack}`);
    expect(container.querySelector('strong')).toHaveTextContent(attack);
    expect(markup(attack)).toBe('<p>&lt;img src=x onerror=alert(1)&gt;</p>');
  });

  it.each([
    [
      'a word between double asterisks as a bold block',
      '**bold**',
      '<p><strong class="exercise-modal-bold-block">bold</strong></p>',
    ],
    ['bold inside a line', 'a **b** c **d**', '<p>a <strong>b</strong> c <strong>d</strong></p>'],
    [
      'the shortest pair, on one line only',
      '**a** b** c\n**d\ne**',
      '<p><strong>a</strong> b** c<br>**d<br>e**</p>',
    ],
    [
      'a list key up to its colon',
      '- Key Point: the rest',
      '<p>- <strong>Key Point:</strong> the rest</p>',
    ],
    ['no list key without a capital', '- key point: the rest', '<p>- key point: the rest</p>'],
    [
      'paragraphs at blank lines, line breaks inside',
      ' one \n two\n\n\nthree\n \nfour',
      '<p>one<br>two</p><p>three<br>four</p>',
    ],
    [
      'section headers of their own, closing the paragraph before',
      'Intro line\nKey Concepts:\nFirst\n\nSTEP 2 (A&B/C):\nLast',
      '<p>Intro line</p><p class="exercise-modal-section-header"><strong>Key Concepts:</strong></p><p>First</p>' +
        '<p class="exercise-modal-section-header"><strong>STEP 2 (A&amp;B/C):</strong></p><p>Last</p>',
    ],
    [
      'no header for a line that goes on after its colon',
      'Note: read twice',
      '<p>Note: read twice</p>',
    ],
    ['no header for a line in lower case', 'summary:', '<p>summary:</p>'],
  ])('shows %s', (_, text, html) => {
    expect(markup(text)).toBe(html);
  });

  it.each([[''], [null], [undefined], ['\n\n  \n']])('gives nothing for %j', (text) => {
    expect(formatExerciseContent(text)).toEqual([]);
  });
});
