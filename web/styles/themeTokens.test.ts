import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import postcss from 'postcss';
import { describe, expect, it } from 'vitest';

function sheetsUnder(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sheetsUnder(path);
    return path.endsWith('.css') ? [path] : [];
  });
}

/** A hex colour in its long lower-case form, an opaque alpha left out. */
function longHex(hex: string): string {
  let digits = hex.slice(1).toLowerCase();
  if (digits.length <= 4) digits = [...digits].map((digit) => digit + digit).join('');
  if (digits.length === 8 && digits.endsWith('ff')) digits = digits.slice(0, 6);
  return `#${digits}`;
}

const hexColour = /#[0-9a-fA-F]{3,8}\b/g;
const textProperties = new Set(['color', 'caret-color', '-webkit-text-fill-color']);

/** The colour tokens of the global base whose value is one hex colour, by that colour. */
const tokens = new Map<string, string>();
postcss.parse(readFileSync('web/styles/global.css', 'utf8')).walkDecls((decl) => {
  if (!decl.prop.startsWith('--') || !/^#[0-9a-fA-F]{3,8}$/.test(decl.value)) return;
  const colour = longHex(decl.value);
  if (!tokens.has(colour)) tokens.set(colour, decl.prop);
});

describe('the theme tokens', () => {
  it('include the shell colours every screen shares', () => {
    expect(Object.fromEntries(tokens)).toMatchObject({
      '#1a1625': '--page-background',
      '#2a2438': '--surface-raised',
      '#6b4fbb': '--goal-primary',
      '#4caf50': '--action-green',
      '#ffffff': '--text-primary',
    });
  });

  it('are what the sheets use for a colour they name', () => {
    // Text tokens stand only for the colour of text: a white panel keeps its literal.
    const literals = sheetsUnder('web').flatMap((path) => {
      const found: string[] = [];
      postcss.parse(readFileSync(path, 'utf8')).walkDecls((decl) => {
        if (decl.prop.startsWith('--')) return;
        for (const [hex] of decl.value.matchAll(hexColour)) {
          const token = tokens.get(longHex(hex));
          if (!token) continue;
          if (token.startsWith('--text-') && !textProperties.has(decl.prop)) continue;
          found.push(`${path}: ${decl.prop}: ${decl.value} (${token})`);
        }
      });
      return found;
    });
    expect(literals).toEqual([]);
  });
});
