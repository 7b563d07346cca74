import { dirname, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { noCycle } from './importCycles.js';
import { sheetClasses } from './sheetReach.js';

const webRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..', 'web');

/** The web-relative path of `file`, with forward slashes, or null when it lies outside web/. */
function webPath(file) {
  const path = relative(webRoot, file);
  if (path.startsWith('..') || resolve(webRoot, path) !== file) return null;
  return path.split(sep).join('/');
}

const isTest = (path) => path.startsWith('test/') || /\.test\.tsx?$/.test(path);
const featureOf = (path) => /^features\/([^/]+)\//.exec(path)?.[1];
const within = (path, folder) => path === folder || path.startsWith(`${folder}/`);
const module = (path, name) => path.replace(/\.(tsx?|jsx?)$/, '') === name;
const sameModule = (a, b) => module(a, b.replace(/\.(tsx?|jsx?)$/, ''));

/** The layers from the top down; each imports only the layers below it. */
const layers = ['app', 'features', 'shared', 'data'];
const layerOf = (path) => layers.find((layer) => within(path, layer));

/** The store's module, whose state and dispatch types every layer may import as types. */
const storeModule = 'app/store';

/** Who may hold the REST client: the data layer's services and tests. */
const mayCallRest = (path) => within(path, 'data') || isTest(path);
const restFault = 'calls to the REST API go through a service in web/data';

const isPackage = (source, name) => source === name || source.startsWith(`${name}/`);

/**
 * The reason `from` may not import `to` (both web-relative), or null.
 * `typeOnly` tells an import that vanishes at build; `allowed` lists
 * `{ from, to }` pairs of upward imports that are still tolerated.
 */
export function layeringFault(from, to, { typeOnly = false, allowed = [] } = {}) {
  if (within(to, 'test') && !isTest(from)) return 'test helpers in web/test/ are for tests only';
  if (within(to, 'test') || isTest(to)) return null;
  if (module(to, 'data/api/apiClient') && !mayCallRest(from)) return restFault;
  const ownFeature = featureOf(from);
  const otherFeature = featureOf(to);
  if (ownFeature && otherFeature && ownFeature !== otherFeature)
    return `features never import each other: "${ownFeature}" imports "${otherFeature}"`;
  if (isTest(from)) return null;
  const fromLayer = layerOf(from);
  const toLayer = layerOf(to);
  if (!fromLayer || !toLayer || layers.indexOf(toLayer) >= layers.indexOf(fromLayer)) return null;
  if (typeOnly && module(to, storeModule)) return null;
  if (allowed.some((pair) => sameModule(pair.from, from) && sameModule(pair.to, to))) return null;
  if (fromLayer === 'data') return 'web/data imports only itself and npm packages';
  return `nothing imports upward: web/${fromLayer} imports web/${toLayer}`;
}

/**
 * The reason `from` (web-relative) may not import the npm package `source`, or null.
 */
export function packageFault(from, source) {
  if (isPackage(source, 'vitest') && !isTest(from)) return 'vitest is for tests only';
  if (isPackage(source, 'axios') && !mayCallRest(from)) return restFault;
  return null;
}

/** True for an import or re-export that names only types. */
function isTypeOnly(node) {
  if (node.importKind === 'type' || node.exportKind === 'type') return true;
  const named = node.specifiers ?? [];
  return (
    named.length > 0 &&
    named.every((specifier) => specifier.importKind === 'type' || specifier.exportKind === 'type')
  );
}

/** The web client's layering: which folder may import which. */
export const layering = {
  meta: {
    type: 'problem',
    docs: { description: 'keeps the web client to its layers' },
    schema: [
      {
        type: 'object',
        properties: {
          temporaryUpwardImports: {
            type: 'array',
            items: {
              type: 'object',
              properties: { from: { type: 'string' }, to: { type: 'string' } },
              required: ['from', 'to'],
              additionalProperties: false,
            },
          },
        },
        additionalProperties: false,
      },
    ],
    messages: { fault: '{{reason}} (imports "{{source}}")' },
  },
  create(context) {
    const from = webPath(context.filename);
    if (from === null) return {};
    const allowed = context.options[0]?.temporaryUpwardImports ?? [];
    const check = (node, typeOnly = false) => {
      const source = node?.type === 'Literal' ? node.value : null;
      if (typeof source !== 'string') return;
      let reason;
      if (!source.startsWith('.')) reason = packageFault(from, source);
      else {
        const to = webPath(resolve(dirname(context.filename), source));
        reason =
          to === null
            ? 'imports reach outside web/'
            : layeringFault(from, to, { typeOnly, allowed });
      }
      if (reason) context.report({ node, messageId: 'fault', data: { reason, source } });
    };
    return {
      ImportDeclaration: (node) => check(node.source, isTypeOnly(node)),
      ExportNamedDeclaration: (node) => check(node.source, isTypeOnly(node)),
      ExportAllDeclaration: (node) => check(node.source, isTypeOnly(node)),
      ImportExpression: (node) => check(node.source),
    };
  },
};

export default { rules: { layering, 'no-cycle': noCycle, 'sheet-classes': sheetClasses } };
