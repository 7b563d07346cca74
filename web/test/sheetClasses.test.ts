// @vitest-environment node
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { ESLint } from 'eslint';
import { describe, expect, it } from 'vitest';

const repoRoot = resolve(import.meta.dirname, '../..');
const eslint = new ESLint({ cwd: repoRoot });

/** The sheet-classes messages for `text` linted as the web file `file`. */
async function reported(file: string, text: string) {
  const [result] = await eslint.lintText(text, { filePath: resolve(repoRoot, 'web', file) });
  return (result?.messages ?? [])
    .filter((message) => message.ruleId === 'layers/sheet-classes')
    .map((message) => message.message);
}

const lintedAsIs = (file: string) =>
  reported(file, readFileSync(resolve(repoRoot, 'web', file), 'utf8'));

describe('the lint of the classes a component uses', () => {
  it.each([
    [
      'a class of its own sheet',
      'import \'./list/resourcesPage.css\';\nexport const P = () => <div className="pagination-container" />;\n',
      [],
    ],
    [
      'a class of the global base',
      'export const P = () => <div className="main-content" />;\n',
      [],
    ],
    [
      "a class only another screen's sheet styles",
      'export const P = () => <div className="node-input" />;\n',
      [
        "class 'node-input' is styled only in features/workspace/views/mindmap/mindMap.css, which this module does not load",
      ],
    ],
    [
      'names in a template literal and a condition; a name built at run time is skipped',
      'export const P = ({ on, kind }: { on: boolean; kind: string }) => (\n' +
        "  <div className={`x-${kind} ${on ? 'interest-tag' : ''}`} />\n);\n",
      [
        "class 'interest-tag' is styled only in features/workspace/views/mindmap/mindMap.css, which this module does not load",
      ],
    ],
    [
      "a class of its own sheet that another screen's sheet also styles on its own",
      'import \'../workspace/views/exercises/exercises.css\';\nexport const P = () => <div className="learned-text" />;\n',
      [
        "class 'learned-text' is also styled by features/workspace/workspace.css, which this module does not load: its look depends on the screens visited before",
      ],
    ],
    [
      "a class of a package's sheet that the module imports",
      'import \'@xyflow/react/dist/style.css\';\nexport const P = () => <div className="react-flow__handle" />;\n',
      [],
    ],
    [
      "a class of a package's sheet that the module does not import, which another screen's sheet styles too",
      'export const P = () => <div className="react-flow__handle" />;\n',
      [
        "class 'react-flow__handle' is styled only in features/workspace/views/mindmap/mindMap.css, ../node_modules/@xyflow/react/dist/style.css, which this module does not load",
      ],
    ],
  ])('%s', async (_case, text, expected) => {
    expect(await reported('features/spaces/Probe.tsx', text)).toEqual(expected);
  });

  it.each([
    'app/routing/SpaceScreenRoute.tsx',
    'features/spaces/ResourcesPage.tsx',
    'features/spaces/gallery/ResourceCard.tsx',
    // The gallery's sheet styles the same list-row classes, under its own root only.
    'features/home/list/LearningRow.tsx',
    'features/account/BillingSettings.tsx',
    'features/workspace/preview/YouTubeViewer.tsx',
    'features/account/GeneralSettings.tsx',
    'features/home/focus/graph/FocusGraphNodes.tsx',
    'features/home/focus/graph/FocusGraphLink.tsx',
  ])('%s uses only styles it loads', async (file) => {
    expect(await lintedAsIs(file)).toEqual([]);
  });
});
