import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it } from 'vitest';
import { sheetAtWidth } from '../../../../test/sheetAtWidth';

const sheet = readFileSync('web/features/workspace/views/highlights/highlightCards.css', 'utf8');

describe("a highlight card's header under its sheet", () => {
  afterEach(() => {
    document.head.querySelectorAll('style').forEach((style) => style.remove());
    document.body.innerHTML = '';
  });

  // 900 px with the notes open leaves the pane 400 px; 1440 px a wide one.
  it.each([900, 1440])(
    'at %i px lets the title wrap, whole, and the buttons go below it',
    (width) => {
      const style = document.createElement('style');
      style.textContent = sheetAtWidth(sheet, width);
      document.head.append(style);
      document.body.innerHTML = `<div class="highlight-cards-sidebar-card-header">
      <h3 class="highlight-cards-sidebar-branch-title">2. Deliberate practice</h3>
      <div class="highlight-cards-sidebar-card-actions"></div>
    </div>`;
      const header = getComputedStyle(
        document.querySelector('.highlight-cards-sidebar-card-header')!,
      );
      const title = getComputedStyle(
        document.querySelector('.highlight-cards-sidebar-branch-title')!,
      );
      expect(header.flexWrap).toBe('wrap');
      expect(title.whiteSpace).not.toBe('nowrap');
      expect(title.textOverflow).not.toBe('ellipsis');
      expect(title.overflow).not.toBe('hidden');
    },
  );
});
