import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it } from 'vitest';
import { sheetAtWidth } from '../../../test/sheetAtWidth';

const read = (path: string) => readFileSync(path, 'utf8');
// The gallery loads the shared filter sidebar's sheet, then its own.
const gallerySheets = [
  read('web/features/spaces/gallery/filterSidebar.css'),
  read('web/features/spaces/gallery/resourceGallery.css'),
];
const learningRowsSheet = read('web/features/home/list/learningRows.css');

function applySheets(sheets: string[], width: number) {
  const style = document.createElement('style');
  style.textContent = sheets.map((sheet) => sheetAtWidth(sheet, width)).join('\n');
  document.head.append(style);
}

afterEach(() => {
  document.head.querySelectorAll('style').forEach((style) => style.remove());
  document.body.innerHTML = '';
});

describe('the space page filter drawer', () => {
  /** The space header's menu button over the gallery, with its filter panel open or not. */
  function page(width: number, open: boolean) {
    applySheets(gallerySheets, width);
    document.body.innerHTML = `
      <div class="map-header"><h1 class="map-header-home-title">Jazz</h1><button class="filter-toggle-button"></button></div>
      <div class="resource-gallery">
        <div class="resource-gallery-layout">
          <div class="filters-panel${open ? ' filters-open' : ''}"><nav class="resource-filter-sidebar"></nav></div>
          ${open ? '<div class="filters-overlay"></div>' : ''}
          <div class="resource-grid-container"><div class="resource-grid"></div></div>
        </div>
      </div>`;
    return (selector: string) => getComputedStyle(document.querySelector(selector)!);
  }

  it.each([900, 850, 769, 768, 600, 400])(
    'at %i px is off-screen with the whole sidebar until the menu button opens it, and the overlay closes it',
    (width) => {
      const closed = page(width, false);
      expect(closed('.filters-panel').position).toBe('fixed');
      expect(closed('.filters-panel').transform).toBe('translateX(-100%)');
      // The sidebar is wider than the panel: held to it, nothing of it stays on the screen.
      expect(closed('.resource-filter-sidebar').maxWidth).toBe('100%');
      expect(closed('.filter-toggle-button').display).toBe('flex');
      document.head.querySelectorAll('style').forEach((style) => style.remove());
      const open = page(width, true);
      expect(open('.filters-panel').transform).toBe('none');
      expect(open('.filters-overlay').display).toBe('block');
      expect(open('.filters-overlay').position).toBe('fixed');
      expect(Number(open('.filters-overlay').zIndex)).toBeLessThan(
        Number(open('.filters-panel').zIndex),
      );
    },
  );

  it('above 900 px is a column beside the cards, without overlay', () => {
    const get = page(901, true);
    expect(get('.filters-panel').position).toBe('relative');
    expect(get('.filters-panel').transform).toBe('none');
    expect(get('.filters-overlay').display).toBe('none');
  });
});

describe("the gallery's sheet", () => {
  /** Every selector of the gallery's sheet, inside media blocks too. */
  function selectors(sheet: string): string[] {
    const style = document.createElement('style');
    style.textContent = sheet;
    document.head.append(style);
    const found: string[] = [];
    const walk = (rules: CSSRuleList) => {
      for (const rule of rules) {
        if (rule instanceof CSSStyleRule) found.push(...rule.selectorText.split(','));
        else if (rule instanceof CSSMediaRule) walk(rule.cssRules);
      }
    };
    walk(style.sheet!.cssRules);
    return found.map((selector) => selector.trim());
  }

  it('styles nothing outside the gallery: every selector starts at its root', () => {
    const found = selectors(gallerySheets[1]!);
    expect(found.length).toBeGreaterThan(100);
    const outside = found.filter(
      (selector) => !/^\.(resource-gallery|no-space-message)(?![\w-])/.test(selector),
    );
    expect(outside).toEqual([]);
  });

  /** A row of the home and focus lists, as the learning row renders it. */
  const homeRow = `
    <a class="leaderboard-item learning-item">
      <span class="rank">#1</span>
      <span class="title-wrapper"><span class="resource-type-tag youtube"></span><span class="title">Talk</span></span>
      <span class="metadata-row"><span class="resource-date">Jan 2, 2025</span><span class="duration-indicator">12 min</span></span>
      <span class="learning-progress">
        <span class="progress-bar"><span class="progress-fill"></span></span>
        <span class="progress-label">1/4 learned</span>
      </span>
    </a>`;
  const rowParts = [
    'leaderboard-item',
    'rank',
    'title-wrapper',
    'resource-type-tag',
    'title',
    'resource-date',
    'duration-indicator',
    'learning-progress',
    'progress-bar',
    'progress-fill',
    'progress-label',
  ];

  /** Each part's computed look, under the home list's sheet, with or without the gallery's after it. */
  function rowLook(width: number, withGallery: boolean) {
    applySheets(withGallery ? [learningRowsSheet, ...gallerySheets] : [learningRowsSheet], width);
    document.body.innerHTML = homeRow;
    const look = Object.fromEntries(
      rowParts.map((part) => {
        const style = getComputedStyle(document.querySelector(`.${part}`)!);
        const names = Array.from({ length: style.length }, (_, index) => style.item(index));
        return [
          part,
          Object.fromEntries(names.map((name) => [name, style.getPropertyValue(name)])),
        ];
      }),
    );
    document.head.querySelectorAll('style').forEach((style) => style.remove());
    return look;
  }

  it.each([400, 700, 850, 1000, 1500])(
    'leaves the rows of the home and focus lists as they are at %i px once a space was opened',
    (width) => {
      expect(rowLook(width, true)).toEqual(rowLook(width, false));
    },
  );
});
