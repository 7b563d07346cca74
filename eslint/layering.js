import { dirname, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { noCycle } from './importCycles.js';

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

/** What the data layer may import besides itself and npm packages. */
const dataMayUse = (path) => within(path, 'app/api') || module(path, 'app/settings');

/** Who may hold the REST client: the data layer's services and the client's own folder. */
const mayCallRest = (path) => within(path, 'data') || within(path, 'app/api') || isTest(path);
const restFault = 'calls to the REST API go through a service in web/data';

const isPackage = (source, name) => source === name || source.startsWith(`${name}/`);

/**
 * The reason `from` may not import `to` (both web-relative), or null.
 */
export function layeringFault(from, to) {
  if (within(to, 'test') && !isTest(from)) return 'test helpers in web/test/ are for tests only';
  if (within(to, 'test') || isTest(to)) return null;
  if (module(to, 'app/api/apiClient') && !mayCallRest(from)) return restFault;
  const ownFeature = featureOf(from);
  const otherFeature = featureOf(to);
  if (ownFeature && otherFeature && ownFeature !== otherFeature)
    return `features never import each other: "${ownFeature}" imports "${otherFeature}"`;
  if (within(from, 'data') && !within(to, 'data') && !dataMayUse(to))
    return 'web/data imports only itself, app/api and app/settings';
  return null;
}

/**
 * The reason `from` (web-relative) may not import the npm package `source`, or null.
 */
export function packageFault(from, source) {
  if (isPackage(source, 'vitest') && !isTest(from)) return 'vitest is for tests only';
  if (isPackage(source, 'axios') && !mayCallRest(from)) return restFault;
  return null;
}

/** The web client's layering: which folder may import which. */
export const layering = {
  meta: {
    type: 'problem',
    docs: { description: 'keeps the web client to its layers' },
    schema: [],
    messages: { fault: '{{reason}} (imports "{{source}}")' },
  },
  create(context) {
    const from = webPath(context.filename);
    if (from === null) return {};
    const check = (node) => {
      const source = node?.type === 'Literal' ? node.value : null;
      if (typeof source !== 'string') return;
      let reason;
      if (!source.startsWith('.')) reason = packageFault(from, source);
      else {
        const to = webPath(resolve(dirname(context.filename), source));
        reason = to === null ? 'imports reach outside web/' : layeringFault(from, to);
      }
      if (reason) context.report({ node, messageId: 'fault', data: { reason, source } });
    };
    return {
      ImportDeclaration: (node) => check(node.source),
      ExportNamedDeclaration: (node) => check(node.source),
      ExportAllDeclaration: (node) => check(node.source),
      ImportExpression: (node) => check(node.source),
    };
  },
};

export default { rules: { layering, 'no-cycle': noCycle } };
