// @vitest-environment node
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { parseAst } from 'vite';
import { describe, expect, it } from 'vitest';
import { withoutFocusPoll } from './focusTrapWatch';

const library = dirname(createRequire(import.meta.url).resolve('@mui/material/package.json'));

describe("the dialog library's focus trap without its poll", () => {
  it.each([
    ['module build', 'esm/Unstable_TrapFocus/FocusTrap.js'],
    ['CommonJS build', 'Unstable_TrapFocus/FocusTrap.js'],
  ])('rewrites the installed %s into a watch of the trap that still parses', (_, path) => {
    const rewritten = withoutFocusPoll(readFileSync(join(library, path), 'utf8'));
    if (rewritten instanceof Error) throw rewritten;
    expect(rewritten).not.toMatch(/setInterval|clearInterval/);
    expect(rewritten).toContain('contentWatch.observe(rootRef.current');
    expect(rewritten).toContain('contentWatch.disconnect();');
    expect(() => parseAst(rewritten)).not.toThrow();
  });

  it('refuses a trap it does not know, so a changed library fails the build', () => {
    expect(withoutFocusPoll('const interval = setInterval(check, 100);')).toBeInstanceOf(Error);
  });
});
