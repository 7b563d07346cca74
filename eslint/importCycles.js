import { readFileSync, statSync } from 'node:fs';
import { dirname, relative, resolve, sep } from 'node:path';
import { parser } from 'typescript-eslint';
import { runtimeImports } from './importGraph.js';

const extensions = ['.ts', '.tsx', '.js', '.jsx'];
const isScript = (file) => extensions.some((extension) => file.endsWith(extension));

const fileTime = (file) => {
  try {
    const stats = statSync(file);
    return stats.isFile() ? stats.mtimeMs : null;
  } catch {
    return null;
  }
};

/** The script file a relative import `source` in `from` loads, or null (a package, a style sheet…). */
function resolveImport(from, source) {
  if (!source.startsWith('.')) return null;
  const base = resolve(dirname(from), source.replace(/\?.*$/, ''));
  const candidates = [
    base,
    ...extensions.map((extension) => base + extension),
    ...extensions.map((extension) => resolve(base, `index${extension}`)),
  ];
  return candidates.find((file) => isScript(file) && fileTime(file) !== null) ?? null;
}

/** Each file's runtime imports as read from disk, kept while the file is unchanged. */
const graph = new Map();

function importsOnDisk(file) {
  const time = fileTime(file);
  const known = graph.get(file);
  if (known && known.time === time) return known.targets;
  let targets = [];
  if (time !== null) {
    try {
      const { ast } = parser.parseForESLint(readFileSync(file, 'utf8'), { filePath: file });
      targets = runtimeImports(ast)
        .map(({ source }) => resolveImport(file, source.value))
        .filter((target) => target !== null);
    } catch {
      targets = []; // a file that does not parse gets its own lint error
    }
  }
  graph.set(file, { time, targets });
  return targets;
}

/** The shortest chain of runtime imports from `start` back to `goal`, or null. */
function pathBack(start, goal) {
  const cameFrom = new Map([[start, null]]);
  const queue = [start];
  for (let index = 0; index < queue.length; index += 1) {
    const file = queue[index];
    if (file === goal) {
      const path = [];
      for (let step = file; step !== null; step = cameFrom.get(step)) path.unshift(step);
      return path;
    }
    for (const next of importsOnDisk(file)) {
      if (cameFrom.has(next)) continue;
      cameFrom.set(next, file);
      queue.push(next);
    }
  }
  return null;
}

/** No module imports, through any chain, a module that imports it back. */
export const noCycle = {
  meta: {
    type: 'problem',
    docs: { description: 'forbids import circles between the web client modules' },
    schema: [],
    messages: { cycle: 'import circle: {{path}}' },
  },
  create(context) {
    const file = context.filename;
    const name = (path) => relative(context.cwd, path).split(sep).join('/');
    return {
      'Program:exit'(program) {
        for (const { source } of runtimeImports(program)) {
          const target = resolveImport(file, source.value);
          if (target === null) continue;
          const back = pathBack(target, file);
          if (back === null) continue;
          const path = [file, ...back].map(name).join(' → ');
          context.report({ node: source, messageId: 'cycle', data: { path } });
        }
      },
    };
  },
};
