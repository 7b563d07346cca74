// @vitest-environment node
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, resolve } from 'node:path';
import { ESLint } from 'eslint';
import { afterAll, describe, expect, it } from 'vitest';

const repoRoot = resolve(import.meta.dirname, '../..');
const eslint = new ESLint({ cwd: repoRoot });

/** The layering faults the project's lint setup reports for `source` imported from `file`. */
async function faults(file: string, source: string) {
  const [result] = await eslint.lintText(
    `import { thing } from '${source}';\nexport const again = thing;\n`,
    { filePath: resolve(repoRoot, file) },
  );
  return (result?.messages ?? [])
    .filter((message) => message.ruleId === 'layers/layering')
    .map((message) => message.message);
}

describe('the web layering lint', () => {
  it.each([
    ['web/features/home/Home.tsx', '../spaces/SpaceList', 'features never import each other'],
    ['web/features/home/deep/Part.tsx', '../../spaces/x', 'features never import each other'],
    ['web/data/spaces/spacesSlice.ts', '../../app/store', 'web/data imports only itself'],
    ['web/data/records.ts', '../features/home/x', 'web/data imports only itself'],
    ['web/data/records.ts', '../app/apiHelpers', 'web/data imports only itself'],
    ['web/app/header/AppHeader.tsx', '../../test/fakeApi', 'for tests only'],
    ['web/features/home/Home.tsx', '../../app/api/apiClient', 'through a service in web/data'],
    ['web/features/home/deep/Part.ts', '../../../app/api/apiClient.ts', 'through a service'],
    ['web/app/user/userSlice.ts', '../api/apiClient', 'through a service in web/data'],
    ['web/features/home/Home.tsx', 'axios', 'through a service in web/data'],
    ['web/app/header/AppHeader.tsx', 'axios', 'through a service in web/data'],
    ['web/features/workspace/capture/fakeCanvas.ts', 'vitest', 'vitest is for tests only'],
    ['web/data/spaces/spaceService.ts', 'vitest', 'vitest is for tests only'],
  ])('%s may not import %s', async (file, source, fault) => {
    expect(await faults(file, source)).toEqual([expect.stringContaining(fault)]);
  });

  it.each([
    ['web/features/home/Home.tsx', './HomeCard'],
    ['web/features/home/Home.tsx', '../../app/store'],
    ['web/features/home/deep/Part.tsx', '../Home'],
    ['web/data/spaces/spacesSlice.ts', '../../app/api/apiClient'],
    ['web/data/spaces/spacesSlice.ts', '../../app/settings'],
    ['web/data/spaces/spacesSlice.ts', '../records'],
    ['web/data/spaces/spacesSlice.ts', '@reduxjs/toolkit'],
    ['web/data/spaces/spacesSlice.test.ts', '../../test/fakeApi'],
    ['web/features/home/Home.test.tsx', '../../test/renderWithProviders'],
    ['web/features/home/Home.tsx', '../../app/api/failures'],
    ['web/data/spaces/spaceService.ts', '../../app/api/apiClient'],
    ['web/app/api/apiClient.ts', 'axios'],
    ['web/features/spaces/SpacesPage.test.tsx', '../../app/api/apiClient'],
    ['web/test/fakeApi.ts', 'axios'],
    ['web/test/fakeCanvas.ts', 'vitest'],
    ['web/features/home/Home.test.tsx', 'vitest'],
  ])('%s may import %s', async (file, source) => {
    expect(await faults(file, source)).toEqual([]);
  });
});

/** The import circles the project's lint setup reports for `text` linted as `file`. */
async function circlesIn(file: string, text: string) {
  const [result] = await eslint.lintText(text, { filePath: resolve(repoRoot, file) });
  return (result?.messages ?? [])
    .filter((message) => message.ruleId === 'layers/no-cycle')
    .map((message) => message.message);
}

describe('the import circle lint', () => {
  const scratch = mkdtempSync(resolve(tmpdir(), 'import-circles-'));
  afterAll(() => rmSync(scratch, { recursive: true, force: true }));

  /**
   * Writes `files` into the web/ folder of a fresh scratch project and lints them
   * with the project's lint setup; returns each file's circles.
   */
  async function circles(files: Record<string, string>) {
    const root = mkdtempSync(resolve(scratch, 'case-'));
    const web = resolve(root, 'web');
    for (const [name, text] of Object.entries(files)) {
      mkdirSync(dirname(resolve(web, name)), { recursive: true });
      writeFileSync(resolve(web, name), text);
    }
    const lint = new ESLint({
      cwd: root,
      overrideConfigFile: resolve(repoRoot, 'eslint.config.js'),
    });
    const scripts = Object.keys(files).filter((name) => /\.tsx?$/.test(name));
    const results = await lint.lintFiles(scripts.map((name) => `web/${name}`));
    return Object.fromEntries(
      results.map((result) => [
        result.filePath.slice(web.length + 1),
        result.messages
          .filter((message) => message.ruleId === 'layers/no-cycle')
          .map((message) => message.message.replaceAll('web/', '')),
      ]),
    );
  }

  it.each([
    [
      'two files',
      {
        'a.ts': "import { b } from './b';\nexport const a = b;\n",
        'b.ts': "import { a } from './a';\nexport const b = () => a;\n",
      },
      {
        'a.ts': ['import circle: a.ts → b.ts → a.ts'],
        'b.ts': ['import circle: b.ts → a.ts → b.ts'],
      },
    ],
    [
      'three files across folders',
      {
        'a.ts': "export { b } from './deep/b';\n",
        'deep/b.tsx': "import { c } from '../c';\nexport const b = () => <p>{c}</p>;\n",
        'c.ts': "export const c = () => import('./a');\n",
      },
      {
        'a.ts': ['import circle: a.ts → deep/b.tsx → c.ts → a.ts'],
        'deep/b.tsx': ['import circle: deep/b.tsx → c.ts → a.ts → deep/b.tsx'],
        'c.ts': ['import circle: c.ts → a.ts → deep/b.tsx → c.ts'],
      },
    ],
    [
      'a chain without a circle',
      {
        'a.ts': "import { b } from './b';\nimport { c } from './c';\nexport const a = b + c;\n",
        'b.ts': "import { c } from './c';\nimport './style.css';\nexport const b = c;\n",
        'c.ts': "import { lazy } from 'react';\nexport const c = String(lazy);\n",
        'style.css': '',
      },
      { 'a.ts': [], 'b.ts': [], 'c.ts': [] },
    ],
    [
      'a type-only way back',
      {
        'a.ts': "import { b } from './b';\nexport type A = number;\nexport const a = b;\n",
        'b.ts':
          "import type { A } from './a';\nexport type { A as Again } from './a';\nexport const b: A = 1;\n",
      },
      { 'a.ts': [], 'b.ts': [] },
    ],
  ])('%s', async (_, files, expected) => {
    expect(await circles(files)).toEqual(expected);
  });

  it('is part of the web lint', async () => {
    expect(
      await circlesIn(
        'web/app/workspaceSlots.tsx',
        "export const Workspace = () => import('../features/workspace/ResourceWorkspace');\n",
      ),
    ).toEqual([
      'import circle: web/app/workspaceSlots.tsx → web/features/workspace/ResourceWorkspace.tsx → web/app/workspaceSlots.tsx',
    ]);
  });

  it('finds no circle between the slots and the workspace', async () => {
    const results = await eslint.lintFiles([
      'web/app/slots.tsx',
      'web/app/workspaceSlots.tsx',
      'web/features/workspace/ResourceWorkspace.tsx',
      'web/features/spaces/SpacePage.tsx',
    ]);
    const found = results.flatMap((result) =>
      result.messages.filter((message) => message.ruleId === 'layers/no-cycle'),
    );
    expect(found).toEqual([]);
  });
});
