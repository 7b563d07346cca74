import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

/** Every selector of a sheet, comments left out, media blocks included. */
function selectorsOf(css: string): string[] {
  const bare = css.replace(/\/\*[\s\S]*?\*\//g, '');
  return [...bare.matchAll(/([^{}]+)\{/g)]
    .map((match) => match[1]!.trim())
    .filter((prelude) => !prelude.startsWith('@') && !/^(from|to|\d+%)/.test(prelude))
    .flatMap((prelude) => prelude.split(',').map((selector) => selector.trim()));
}

function sheetsUnder(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sheetsUnder(path);
    return path.endsWith('.css') ? [path] : [];
  });
}

/** The sheets the entry module loads before any screen: the global style base. */
const entry = readFileSync('web/app/main.tsx', 'utf8');
const baseSheets = [...entry.matchAll(/^import '\.\.\/(styles\/[\w.]+\.css)';$/gm)].map(
  (match) => `web/${match[1]}`,
);
const baseSelectors = baseSheets.flatMap((path) => selectorsOf(readFileSync(path, 'utf8')));

/** Rules that apply on every screen, so they must not depend on which screen loaded first. */
const sharedRules = [
  '.error-message',
  '.description',
  '.MuiTabs-root',
  '.MuiTab-root',
  '.MuiTab-root.Mui-selected',
  '.MuiTabs-indicator',
  '.compact-space-card',
  '.compact-space-card:hover',
  '.compact-space-card .card-menu-button',
  '.relevance-badge',
  '.header-text',
  '.copy-button',
  '.section-header',
  '.progress-bar',
  '.progress-fill',
];

describe('the global style base', () => {
  it('is loaded by the entry module', () => {
    expect(baseSheets).toEqual(expect.arrayContaining(['web/styles/global.css']));
  });

  it.each(sharedRules)('holds the rule %s', (selector) => {
    expect(baseSelectors).toContain(selector);
  });

  it("leaves the utility, tab strip and card rules out of the screens' own sheets", () => {
    const screenWide = sharedRules.filter((selector) => !selector.startsWith('.progress-'));
    const stray = sheetsUnder('web/features').flatMap((path) =>
      selectorsOf(readFileSync(path, 'utf8'))
        .filter((selector) => screenWide.includes(selector))
        .map((selector) => `${path}: ${selector}`),
    );
    expect(stray).toEqual([]);
  });
});
