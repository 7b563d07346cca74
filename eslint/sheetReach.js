import { readFileSync, readdirSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { runtimeImports } from './importGraph.js';

const webRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..', 'web');
const scriptExtensions = ['.ts', '.tsx', '.js', '.jsx'];
const isScript = (file) => scriptExtensions.some((extension) => file.endsWith(extension));
const isTest = (file) => {
  const path = relative(webRoot, file).split(sep).join('/');
  return path.startsWith('test/') || /\.test\.[jt]sx?$/.test(path);
};

function listFiles(folder, found = []) {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) listFiles(path, found);
    else found.push(path);
  }
  return found;
}

const exists = (file) => {
  try {
    return statSync(file).isFile();
  } catch {
    return false;
  }
};

const packagesRoot = resolve(webRoot, '..', 'node_modules');

/** A package's own sheet named by a bare import (`pkg/dist/style.css`), when it is installed. */
function resolvePackageSheet(source) {
  if (!source.endsWith('.css') || source.startsWith('/')) return null;
  const file = resolve(packagesRoot, source);
  return file.startsWith(packagesRoot + sep) && exists(file) ? file : null;
}

function resolveSource(from, source) {
  if (!source.startsWith('.')) return resolvePackageSheet(source);
  const base = resolve(dirname(from), source.replace(/\?.*$/, ''));
  if (base.endsWith('.css')) return exists(base) ? base : null;
  const candidates = [
    base,
    ...scriptExtensions.map((extension) => base + extension),
    ...scriptExtensions.map((extension) => resolve(base, `index${extension}`)),
  ];
  return candidates.find((file) => isScript(file) && exists(file)) ?? null;
}

/** The class names a sheet's selectors name, and the sheets it pulls in with @import. */
export function readSheet(text) {
  const plain = text
    .replace(/\/\*[\s\S]*?\*\//g, '')
    .replace(/(["'])(?:\\.|(?!\1)[^\\\n])*\1/g, '""');
  const classes = new Set();
  const compounds = [];
  const namesIn = (text) => [...text.matchAll(/\.(-?[_a-zA-Z][\w-]*)/g)].map((match) => match[1]);
  for (const [, prelude] of plain.matchAll(/([^{}]*)\{/g)) {
    const selector = prelude.slice(prelude.lastIndexOf(';') + 1).trim();
    if (selector.startsWith('@')) continue;
    for (const name of namesIn(selector)) classes.add(name);
    // Selectors of one compound (no ancestor, no sibling) style an element wherever it is.
    let flat = selector;
    while (/\([^()]*\)/.test(flat)) flat = flat.replace(/\([^()]*\)/g, '');
    for (const part of flat.replace(/\[[^\]]*\]/g, '').split(',')) {
      const compound = part.trim();
      if (compound === '' || /[\s>+~]/.test(compound)) continue;
      const names = namesIn(compound);
      if (names.length > 0) compounds.push(names);
    }
  }
  const imports = [...text.matchAll(/@import\s+(?:url\()?["']([^"']+)["']/g)].map(
    (match) => match[1],
  );
  return { classes, compounds, imports };
}

const classWords = (text) => text.split(/\s+/).filter((word) => /^-?[_a-zA-Z][\w-]*$/.test(word));

/**
 * The class names written out in a className value: string literals, the
 * whole words of template literals, both sides of conditions, the operands of
 * `&&`/`||`, array elements and the arguments of a call (clsx, join…).
 * Names computed at run time are skipped.
 */
export function classNamesOf(node, found = []) {
  if (!node) return found;
  switch (node.type) {
    case 'Literal':
      if (typeof node.value === 'string') {
        for (const name of classWords(node.value)) found.push({ name, node });
      }
      break;
    case 'TemplateLiteral':
      node.quasis.forEach((quasi, index) => {
        let text = quasi.value.cooked ?? '';
        // A word touching a ${…} is only part of a name.
        if (index > 0 && !/^\s/.test(text)) text = text.replace(/^\S*/, '');
        if (index < node.quasis.length - 1 && !/\s$/.test(text)) text = text.replace(/\S*$/, '');
        for (const name of classWords(text)) found.push({ name, node: quasi });
      });
      node.expressions.forEach((expression) => classNamesOf(expression, found));
      break;
    case 'JSXExpressionContainer':
      classNamesOf(node.expression, found);
      break;
    case 'ConditionalExpression':
      classNamesOf(node.consequent, found);
      classNamesOf(node.alternate, found);
      break;
    case 'LogicalExpression':
      if (node.operator !== '&&') classNamesOf(node.left, found);
      classNamesOf(node.right, found);
      break;
    case 'ArrayExpression':
      node.elements.forEach((element) => classNamesOf(element, found));
      break;
    case 'CallExpression':
      if (node.callee.type === 'MemberExpression') classNamesOf(node.callee.object, found);
      node.arguments.forEach((argument) => classNamesOf(argument, found));
      break;
    case 'BinaryExpression':
      if (node.operator === '+') {
        classNamesOf(node.left, found);
        classNamesOf(node.right, found);
      }
      break;
  }
  return found;
}

/** Whether a JSX attribute holds class names: className and props named …ClassName. */
export const isClassAttribute = (attribute) =>
  attribute.type === 'JSXAttribute' &&
  attribute.name.type === 'JSXIdentifier' &&
  /^(className|\w+ClassName)$/.test(attribute.name.name);

/** A module's imports that stay at run time, split into static ones and `import()`. */
function importsOf(ast) {
  const imports = runtimeImports(ast);
  const values = (dynamic) =>
    imports.filter((entry) => entry.dynamic === dynamic).map((entry) => entry.source.value);
  return { statics: values(false), dynamics: values(true) };
}

/**
 * The same split read from a module's text, without parsing it (fast enough
 * to read the whole tree on every lint run): `import type` and `export type`
 * vanish at build; everything else stays.
 */
export function importsOfText(text) {
  const code = text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/^\s*\/\/.*$/gm, '');
  const statics = [];
  const dynamics = [];
  const statement = /^\s*(?:import|export)\s+(type\s+)?(?:[^;'"`]*?\s+from\s*)?['"]([^'"]+)['"]/gm;
  for (const [, typeOnly, source] of code.matchAll(statement)) if (!typeOnly) statics.push(source);
  for (const [, source] of code.matchAll(/\bimport\(\s*['"]([^'"]+)['"]\s*\)/g))
    dynamics.push(source);
  return { statics, dynamics };
}

const parsed = new Map();

/** A file's imports and class names, read from disk and kept while the file is unchanged. */
function readModule(file, time) {
  const known = parsed.get(file);
  if (known && known.time === time) return known;
  const text = readFileSync(file, 'utf8');
  let entry;
  if (file.endsWith('.css')) {
    const { classes, compounds, imports } = readSheet(text);
    entry = {
      time,
      classes,
      compounds,
      statics: imports.map((source) =>
        resolveSource(file, source.startsWith('.') ? source : `./${source}`),
      ),
      dynamics: [],
    };
  } else {
    const imports = importsOfText(text);
    const resolveAll = (sources) => sources.map((source) => resolveSource(file, source));
    entry = {
      time,
      classes: null,
      statics: resolveAll(imports.statics),
      dynamics: resolveAll(imports.dynamics),
    };
  }
  entry.statics = entry.statics.filter(Boolean);
  entry.dynamics = entry.dynamics.filter(Boolean);
  parsed.set(file, entry);
  return entry;
}

let analysis = null;

/**
 * For every module of web/, the sheets that are surely loaded whenever it
 * renders: the sheets it imports itself, through any chain of static imports,
 * plus those surely loaded for every module that imports it (statically or
 * with import()), since one of them has run before it. The entry's own
 * sheets (the global base) are loaded for everyone. Tests do not count as importers.
 */
export function sheetReach() {
  // Within one lint run the tree is read once; an editor sees changes a second later.
  if (analysis && Date.now() - analysis.checkedAt < 1000) return analysis;
  const files = listFiles(webRoot).filter(
    (file) => file.endsWith('.css') || (isScript(file) && !file.endsWith('.d.ts')),
  );
  const times = new Map(files.map((file) => [file, statSync(file).mtimeMs]));
  const signature = files.map((file) => `${file}:${times.get(file)}`).join('\n');
  if (analysis?.signature === signature) {
    analysis.checkedAt = Date.now();
    return analysis;
  }

  const modules = new Map(files.map((file) => [file, readModule(file, times.get(file))]));
  // The sheets of packages that modules import count as sheets like web/'s own.
  for (const { statics } of [...modules.values()]) {
    for (const target of statics) {
      if (!modules.has(target) && target.endsWith('.css')) {
        modules.set(target, readModule(target, statSync(target).mtimeMs));
        files.push(target);
      }
    }
  }
  const sheets = files.filter((file) => file.endsWith('.css'));
  const definedIn = new Map();
  const bareRules = new Map();
  for (const sheet of sheets) {
    for (const name of modules.get(sheet).classes) {
      if (!definedIn.has(name)) definedIn.set(name, new Set());
      definedIn.get(name).add(sheet);
    }
    for (const compound of modules.get(sheet).compounds) {
      for (const name of compound) {
        if (!bareRules.has(name)) bareRules.set(name, []);
        bareRules.get(name).push({ sheet, compound });
      }
    }
  }

  const closures = new Map();
  const closureOf = (file) => {
    if (closures.has(file)) return closures.get(file);
    const seen = new Set([file]);
    const queue = [file];
    for (let index = 0; index < queue.length; index += 1) {
      for (const next of modules.get(queue[index])?.statics ?? []) {
        if (!seen.has(next)) {
          seen.add(next);
          queue.push(next);
        }
      }
    }
    const found = new Set([...seen].filter((path) => path.endsWith('.css')));
    closures.set(file, found);
    return found;
  };

  const entry = join(webRoot, 'app', 'main.tsx');
  const base = new Set((modules.get(entry)?.statics ?? []).filter((path) => path.endsWith('.css')));
  const scripts = files.filter((file) => isScript(file) && !isTest(file));
  const importers = new Map(scripts.map((file) => [file, []]));
  for (const file of scripts) {
    const { statics, dynamics } = modules.get(file);
    for (const target of new Set([...statics, ...dynamics])) importers.get(target)?.push(file);
  }

  // The greatest solution: start from every sheet and narrow until nothing changes.
  const everything = new Set(sheets);
  const loaded = new Map(scripts.map((file) => [file, everything]));
  for (let changed = true; changed;) {
    changed = false;
    for (const file of scripts) {
      const next = new Set([...closureOf(file), ...base]);
      const parents = importers.get(file);
      if (parents.length > 0) {
        for (const sheet of loaded.get(parents[0])) {
          if (parents.every((parent) => loaded.get(parent).has(sheet))) next.add(sheet);
        }
      }
      if (next.size !== loaded.get(file).size) {
        loaded.set(file, next);
        changed = true;
      }
    }
  }
  analysis = { signature, checkedAt: Date.now(), definedIn, bareRules, loaded, closureOf, base };
  return analysis;
}

const sheetName = (sheet) => relative(webRoot, sheet).split(sep).join('/');

/**
 * The faults of one className value in `file` whose class words are `names`:
 * a class styled only by sheets the module does not surely load ('missing'),
 * or a class the module's sheets style that an unrelated sheet also styles
 * with a rule of its own matching this element ('leak'), so the look depends
 * on which screens were visited before.
 */
export function classFaults(file, names, ownImports = []) {
  const { definedIn, bareRules, loaded, closureOf, base } = sheetReach();
  // What the text being linted imports counts too (it may be newer than the disk).
  const reached = new Set([
    ...(loaded.get(file) ?? base),
    ...ownImports.flatMap((target) => [...closureOf(target)]),
  ]);
  const words = new Set(names);
  const faults = [];
  for (const name of words) {
    const sheets = definedIn.get(name);
    if (!sheets) continue;
    if (![...sheets].some((sheet) => reached.has(sheet))) {
      faults.push({ name, kind: 'missing', sheets: [...sheets].map(sheetName) });
      continue;
    }
    const leaking = new Set();
    for (const { sheet, compound } of bareRules.get(name) ?? []) {
      if (
        !reached.has(sheet) &&
        compound[0] === name &&
        compound.every((part) => words.has(part))
      ) {
        leaking.add(sheet);
      }
    }
    if (leaking.size > 0) faults.push({ name, kind: 'leak', sheets: [...leaking].map(sheetName) });
  }
  return faults;
}

export const webRootPath = webRoot;

/**
 * Each class a component names in its className props is styled by a sheet
 * that is surely loaded when it renders, and by no rule of a sheet that is
 * not: otherwise its look depends on the screens visited before.
 * Option `known`: { 'web-relative file': ['class', …] } of cases still to move.
 */
export const sheetClasses = {
  meta: {
    type: 'problem',
    docs: { description: 'a component uses only classes of the sheets it loads' },
    schema: [
      {
        type: 'object',
        properties: {
          known: {
            type: 'object',
            additionalProperties: { type: 'array', items: { type: 'string' } },
          },
        },
        additionalProperties: false,
      },
    ],
    messages: {
      missing: "class '{{name}}' is styled only in {{sheets}}, which this module does not load",
      leak: "class '{{name}}' is also styled by {{sheets}}, which this module does not load: its look depends on the screens visited before",
    },
  },
  create(context) {
    const file = context.filename;
    const path = relative(webRoot, file).split(sep).join('/');
    if (path.startsWith('..') || !isScript(file) || isTest(file)) return {};
    const known = new Set(context.options[0]?.known?.[path] ?? []);
    let ownImports = null;
    return {
      JSXAttribute(attribute) {
        if (!isClassAttribute(attribute)) return;
        const found = classNamesOf(attribute.value);
        ownImports ??= importsOf(context.sourceCode.ast)
          .statics.map((source) => resolveSource(file, source))
          .filter(Boolean);
        for (const fault of classFaults(
          file,
          found.map(({ name }) => name),
          ownImports,
        )) {
          if (known.has(fault.name)) continue;
          const { node } = found.find(({ name }) => name === fault.name);
          context.report({
            node,
            messageId: fault.kind,
            data: { name: fault.name, sheets: fault.sheets.join(', ') },
          });
        }
      },
    };
  },
};
