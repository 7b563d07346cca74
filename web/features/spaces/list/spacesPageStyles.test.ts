import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it } from 'vitest';
import { sheetAtWidth } from '../../../test/sheetAtWidth';

// The spaces page loads both: the shared filter sidebar's sheet, then its own.
const sheets = [
  'web/features/spaces/gallery/filterSidebar.css',
  'web/features/spaces/list/spacesPage.css',
].map((path) => readFileSync(path, 'utf8'));

/** The page's filter panel, overlay and toggle under its sheets at `width` px. */
function page(width: number, open: boolean) {
  const style = document.createElement('style');
  style.textContent = sheets.map((sheet) => sheetAtWidth(sheet, width)).join('\n');
  document.head.append(style);
  document.body.innerHTML = `
    <div class="spaces-container">
      <div class="filters-panel${open ? ' filters-open' : ''}"><nav class="resource-filter-sidebar"></nav></div>
      ${open ? '<div class="filters-overlay"></div>' : ''}
      <div class="right-panel"><button class="filter-toggle-button"></button></div>
    </div>`;
  return (selector: string) => getComputedStyle(document.querySelector(selector)!);
}

describe('the spaces page filter drawer', () => {
  afterEach(() => {
    document.head.querySelectorAll('style').forEach((style) => style.remove());
    document.body.innerHTML = '';
  });

  it.each([900, 850, 769, 768, 600])(
    'at %i px is a drawer that the toggle opens and the overlay closes',
    (width) => {
      const closed = page(width, false);
      expect(closed('.filters-panel').position).toBe('fixed');
      expect(closed('.filters-panel').transform).toBe('translateX(-100%)');
      expect(closed('.filter-toggle-button').display).toBe('flex');
      document.head.querySelectorAll('style').forEach((style) => style.remove());
      const open = page(width, true);
      expect(open('.filters-panel').transform).toBe('none');
      expect(open('.filters-overlay').display).toBe('block');
      expect(open('.filters-overlay').position).toBe('fixed');
    },
  );

  it('above 900 px is a column beside the list, without overlay', () => {
    const get = page(901, true);
    expect(get('.filters-panel').position).toBe('relative');
    expect(get('.filters-overlay').display).toBe('none');
  });
});
