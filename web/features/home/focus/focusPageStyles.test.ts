import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it } from 'vitest';
import { sheetAtWidth } from '../../../test/sheetAtWidth';

// What the focus page loads of its own: the shared list column and rows, then its sheet.
const sheets = ['web/features/home/list/learningRows.css', 'web/features/home/focus/focus.css'].map(
  (path) => readFileSync(path, 'utf8'),
);

function page(width: number, markup: string) {
  const style = document.createElement('style');
  style.textContent = sheets.map((sheet) => sheetAtWidth(sheet, width)).join('\n');
  document.head.append(style);
  document.body.innerHTML = `<div class="focus-page"><div class="focus-content">${markup}</div></div>`;
  return {
    style: (selector: string) => getComputedStyle(document.querySelector(selector)!),
    /** A declaration of the rule with exactly this selector (pseudo-elements jsdom does not compute). */
    rule: (selector: string, property: string) => {
      const rules = Array.from(style.sheet!.cssRules) as CSSStyleRule[];
      return rules.find((r) => r.selectorText === selector)?.style.getPropertyValue(property);
    },
  };
}

const column = `
  <aside class="focus-sidebar">
    <div class="focus-goals-list-label">Focus</div>
    <div class="focus-goals-empty">No goals yet. Add one above.</div>
  </aside>
  <div class="focus-main">
    <div class="focus-empty"><div>Select a goal</div></div>
    <section class="focus-section focus-section--learn">
      <div class="leaderboard-column learning-theme">
        <div class="learning-header focus-learning-header">
          <div class="focus-learn-next-title-block">
            <h2 class="learning-title">🕐 What to learn next</h2>
            <div class="focus-learn-next-hint">You can ⌘/Ctrl+click to open in a new tab</div>
          </div>
          <div class="focus-view-toggle">
            <button class="focus-view-btn">Graph</button>
            <button class="focus-view-btn focus-view-btn--active">List</button>
          </div>
        </div>
        <div class="column-content">
          <div class="gap-queue-empty">Finding your best next resources…</div>
          <div class="focus-space-tab">
            <div class="goal-rank-banner goal-rank-banner--loading"><span>Finding relevant spaces…</span></div>
            <div class="goal-rank-banner"><div class="goal-rank-canvas"></div></div>
          </div>
        </div>
      </div>
    </section>
  </div>`;

describe('the focus page’s look', () => {
  afterEach(() => {
    document.head.querySelectorAll('style').forEach((style) => style.remove());
    document.body.innerHTML = '';
  });

  // Texts the Part tones at 40 to 50 % white take the nearest tone readable at AA where
  // theirs is not (the hint, the empty box, the queue messages and the switch).
  it.each<[string, string, string, string]>([
    ['the goals’ label', 'color', '.focus-goals-list-label', 'rgba(255, 255, 255, 0.5)'],
    ['the goals’ empty text', 'color', '.focus-goals-empty', 'rgba(255, 255, 255, 0.45)'],
    ['the title', 'fontSize', '.learning-title', '24px'],
    ['the title', 'fontWeight', '.learning-title', '600'],
    ['the hint', 'color', '.focus-learn-next-hint', 'rgba(255, 255, 255, 0.5)'],
    ['the hint', 'fontSize', '.focus-learn-next-hint', '0.75rem'],
    ['an idle view button', 'color', '.focus-view-btn', 'rgba(255, 255, 255, 0.55)'],
    [
      'the current view button',
      'backgroundColor',
      '.focus-view-btn--active',
      'rgba(107, 79, 187, 0.4)',
    ],
    ['the empty box', 'color', '.focus-empty', 'rgba(255, 255, 255, 0.46)'],
    ['the empty box', 'fontSize', '.focus-empty', '15px'],
    ['a queue message', 'color', '.gap-queue-empty', 'rgba(255, 255, 255, 0.5)'],
    ['a queue message', 'fontSize', '.gap-queue-empty', '14px'],
    ['the strip while loading', 'color', '.goal-rank-banner--loading', 'rgba(255, 255, 255, 0.5)'],
    [
      'the strip’s panel',
      'backgroundImage',
      '.goal-rank-canvas',
      'linear-gradient(135deg, #2a3042cc 0%, #1c192bcc 100%)',
    ],
  ])('gives %s its %s', (_, property, selector, value) => {
    const { style } = page(1400, column);
    expect(style(selector)[property as 'color']).toBe(value);
  });

  it('gives the strip the home list column’s gradient', () => {
    const { style } = page(1400, column);
    expect(style('.goal-rank-canvas').backgroundImage).toBe(
      style('.leaderboard-column').backgroundImage,
    );
  });

  it('scrolls with the home page’s 8 px scroll bar', () => {
    const { style, rule } = page(1400, column);
    expect(style('.focus-content').overflowY).toBe('auto');
    const home = readFileSync('web/features/home/home.css', 'utf8');
    const homeSheet = document.createElement('style');
    homeSheet.textContent = home;
    document.head.append(homeSheet);
    const homeRule = (selector: string, property: string) =>
      (Array.from(homeSheet.sheet!.cssRules) as CSSStyleRule[])
        .find((r) => r.selectorText === selector)
        ?.style.getPropertyValue(property);
    for (const [part, property] of [
      ['', 'scrollbar-width'],
      ['', 'scrollbar-color'],
      ['::-webkit-scrollbar', 'width'],
      ['::-webkit-scrollbar-track', 'background'],
      ['::-webkit-scrollbar-track', 'border-radius'],
      ['::-webkit-scrollbar-thumb', 'background'],
      ['::-webkit-scrollbar-thumb', 'border-radius'],
    ] as const) {
      const value = homeRule(`.home-content${part}`, property);
      expect(value, `${part} ${property}`).toBeTruthy();
      expect(rule(`.focus-content${part}`, property), `${part} ${property}`).toBe(value);
    }
  });
});
