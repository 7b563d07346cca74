// @vitest-environment node
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, resolve } from 'node:path';
import { ESLint } from 'eslint';
import { afterAll, describe, expect, it } from 'vitest';

const repoRoot = resolve(import.meta.dirname, '../..');
const eslint = new ESLint({ cwd: repoRoot });

/** The messages of `rule` that the project's lint setup reports for `text` linted as `file`. */
async function reported(rule: string, file: string, text: string) {
  const [result] = await eslint.lintText(text, { filePath: resolve(repoRoot, file) });
  return (result?.messages ?? [])
    .filter((message) => message.ruleId === rule)
    .map((message) => message.message);
}

/**
 * The layering faults for `source` imported from `file`: a plain import of a
 * value, unless `source` is a whole import statement.
 */
function faults(file: string, source: string) {
  const statement = source.startsWith('import ')
    ? source
    : `import { thing } from '${source}';\nexport const again = thing;`;
  return reported('layers/layering', file, `${statement}\n`);
}

describe('the web layering lint', () => {
  it.each([
    ['web/features/home/Home.tsx', '../spaces/SpaceList', 'features never import each other'],
    ['web/features/home/deep/Part.tsx', '../../spaces/x', 'features never import each other'],
    ['web/features/home/Home.test.tsx', '../spaces/SpaceList', 'features never import each other'],
    ['web/data/spaces/spacesSlice.ts', '../../app/store', 'web/data imports only itself'],
    ['web/data/records.ts', '../features/home/x', 'web/data imports only itself'],
    ['web/data/records.ts', '../app/apiHelpers', 'web/data imports only itself'],
    ['web/data/records.ts', '../shared/host/isDesktopHost', 'web/data imports only itself'],
    ['web/features/home/Home.tsx', '../../app/store', 'web/features imports web/app'],
    ['web/features/home/Home.tsx', '../../app/header/AppHeader', 'web/features imports web/app'],
    [
      'web/features/home/Home.tsx',
      "import type { Item } from '../../app/header/navigationItems';",
      'web/features imports web/app',
    ],
    [
      'web/shared/components/Card.tsx',
      '../../features/home/Home',
      'web/shared imports web/features',
    ],
    ['web/shared/host/bridge.ts', '../../app/main', 'web/shared imports web/app'],
    ['web/app/header/AppHeader.tsx', '../../test/fakeApi', 'for tests only'],
    ['web/features/home/Home.tsx', '../../data/api/apiClient', 'through a service in web/data'],
    ['web/features/home/deep/Part.ts', '../../../data/api/apiClient.ts', 'through a service'],
    ['web/app/header/AppHeader.tsx', '../../data/api/apiClient', 'through a service in web/data'],
    ['web/shared/host/bridge.ts', '../../data/api/apiClient', 'through a service in web/data'],
    ['web/features/home/Home.tsx', 'axios', 'through a service in web/data'],
    ['web/app/header/AppHeader.tsx', 'axios', 'through a service in web/data'],
    ['web/shared/host/bridge.ts', 'axios', 'through a service in web/data'],
    ['web/features/workspace/capture/fakeCanvas.ts', 'vitest', 'vitest is for tests only'],
    ['web/data/spaces/spaceService.ts', 'vitest', 'vitest is for tests only'],
  ])('%s may not import %s', async (file, source, fault) => {
    expect(await faults(file, source)).toEqual([expect.stringContaining(fault)]);
  });

  it.each([
    ['web/features/home/Home.tsx', './HomeCard'],
    ['web/features/home/Home.tsx', "import type { RootState } from '../../app/store';"],
    ['web/shared/signIn/hooks.ts', "import { type AppDispatch } from '../../app/store';"],
    ['web/data/hooks.ts', "import type { AppDispatch, RootState } from '../app/store';"],
    ['web/features/home/Home.test.tsx', '../../app/store'],
    ['web/features/home/deep/Part.tsx', '../Home'],
    ['web/features/home/Home.tsx', '../../shared/components/ScreenPlaceholder'],
    ['web/features/home/Home.tsx', '../../data/hooks'],
    ['web/features/home/Home.tsx', '../../data/api/failures'],
    ['web/shared/host/bridge.ts', '../../data/settings'],
    ['web/app/App.tsx', '../features/home/HomePage'],
    ['web/app/App.tsx', '../shared/support/chatWidget'],
    ['web/app/App.tsx', '../data/settings'],
    ['web/data/spaces/spacesSlice.ts', '../api/apiClient'],
    ['web/data/spaces/spacesSlice.ts', '../settings'],
    ['web/data/spaces/spacesSlice.ts', '../records'],
    ['web/data/spaces/spacesSlice.ts', '@reduxjs/toolkit'],
    ['web/data/spaces/spacesSlice.test.ts', '../../test/fakeApi'],
    ['web/data/spaces/spacesSlice.test.ts', '../../app/store'],
    ['web/features/home/Home.test.tsx', '../../test/renderWithProviders'],
    ['web/data/spaces/spaceService.ts', '../api/apiClient'],
    ['web/data/api/apiClient.ts', 'axios'],
    ['web/features/spaces/SpacesPage.test.tsx', '../../data/api/apiClient'],
    ['web/test/fakeApi.ts', 'axios'],
    ['web/test/fakeCanvas.ts', 'vitest'],
    ['web/features/home/Home.test.tsx', 'vitest'],
  ])('%s may import %s', async (file, source) => {
    expect(await faults(file, source)).toEqual([]);
  });

  it('tolerates exactly the upward imports its configuration lists', async () => {
    const tolerant = new ESLint({
      cwd: repoRoot,
      overrideConfig: {
        files: ['web/**/*.{ts,tsx}'],
        rules: {
          'layers/layering': [
            'error',
            {
              temporaryUpwardImports: [{ from: 'features/home/HomePage.tsx', to: 'app/slots.tsx' }],
            },
          ],
        },
      },
    });
    const upward = async (file: string, source: string) => {
      const [result] = await tolerant.lintText(`import { thing } from '${source}';\nthing();\n`, {
        filePath: resolve(repoRoot, file),
      });
      return (result?.messages ?? [])
        .filter((message) => message.ruleId === 'layers/layering')
        .map((message) => message.message);
    };
    expect(await upward('web/features/home/HomePage.tsx', '../../app/slots')).toEqual([]);
    expect(await upward('web/features/home/HomePage.tsx', '../../app/main')).toEqual([
      expect.stringContaining('nothing imports upward'),
    ]);
    expect(await upward('web/features/home/FocusPage.tsx', '../../app/slots')).toEqual([
      expect.stringContaining('nothing imports upward'),
    ]);
  });

  it('reports an upward import that closes a circle under both rules', async () => {
    const file = 'web/data/users/userSlice.ts';
    const text = "import { appStore } from '../../app/store';\nexport const store = appStore;\n";
    expect(await reported('layers/layering', file, text)).toEqual([
      expect.stringContaining('web/data imports only itself'),
    ]);
    expect(await reported('layers/no-cycle', file, text)).toEqual([
      'import circle: web/data/users/userSlice.ts → web/app/store.ts → web/data/users/userSlice.ts',
    ]);
  });
});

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
      await reported(
        'layers/no-cycle',
        'web/features/workspace/notes/HubRightPanel.tsx',
        "export const Workspace = () => import('../ResourceWorkspace');\n",
      ),
    ).toEqual([
      'import circle: web/features/workspace/notes/HubRightPanel.tsx → web/features/workspace/ResourceWorkspace.tsx → web/features/workspace/notes/HubRightPanel.tsx',
    ]);
  });

  it('finds no circle between the routes and the workspace', async () => {
    const results = await eslint.lintFiles([
      'web/app/routing/SpaceRoute.tsx',
      'web/app/routing/spaceScreens.tsx',
      'web/app/routing/SpaceScreenRoute.tsx',
      'web/features/workspace/ResourceWorkspace.tsx',
      'web/features/workspace/views/mindmap/MindMapView.tsx',
      'web/features/workspace/notes/HubRightPanel.tsx',
      'web/features/spaces/SpacePage.tsx',
    ]);
    const found = results.flatMap((result) =>
      result.messages.filter((message) => message.ruleId === 'layers/no-cycle'),
    );
    expect(found).toEqual([]);
  });
});
