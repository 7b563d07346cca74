// @vitest-environment node
import { resolve } from 'node:path';
import { ESLint } from 'eslint';
import { describe, expect, it } from 'vitest';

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
