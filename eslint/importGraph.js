/**
 * The imports of a module that are still there when it runs, in the order they
 * are written: static imports, re-exports and dynamic `import()` (marked
 * `dynamic`); `import type` and `export type` vanish at build. Only imports
 * of a written-out string are listed.
 */
export function runtimeImports(ast) {
  const found = [];
  const visit = (node) => {
    if (!node || typeof node.type !== 'string') return;
    switch (node.type) {
      case 'ImportDeclaration':
        if (node.importKind !== 'type') found.push({ source: node.source, dynamic: false });
        return;
      case 'ExportNamedDeclaration':
      case 'ExportAllDeclaration':
        if (node.source && node.exportKind !== 'type') {
          found.push({ source: node.source, dynamic: false });
        }
        break;
      case 'ImportExpression':
        found.push({ source: node.source, dynamic: true });
        break;
    }
    for (const [key, value] of Object.entries(node)) {
      if (key === 'parent' || !value || typeof value !== 'object') continue;
      if (Array.isArray(value)) value.forEach(visit);
      else visit(value);
    }
  };
  visit(ast);
  return found.filter(
    ({ source }) => source?.type === 'Literal' && typeof source.value === 'string',
  );
}
