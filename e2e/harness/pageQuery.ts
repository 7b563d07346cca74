/**
 * The WebKit driver's element queries, run in the page: the same ideas as
 * Playwright's `getByRole`, `getByLabel` and the like (visible elements,
 * accessible names from labels, ARIA attributes and content), cut to what
 * the specs use. `findElements` is sent as source, so it uses nothing from
 * outside itself.
 */

/** A text to match: a string, or a regular expression sent as its parts. */
export type WirePattern = { text: string } | { source: string; flags: string };

export type QueryStep =
  | { kind: 'role'; role: string; name?: WirePattern; exact?: boolean }
  | { kind: 'label' | 'text' | 'placeholder' | 'alt'; text: WirePattern; exact?: boolean }
  | { kind: 'css'; css: string }
  | { kind: 'nth'; index: number };

export function findElements(steps: QueryStep[], root: Element | null): Element[] {
  const normal = (text: string | null | undefined) => (text ?? '').replace(/\s+/g, ' ').trim();

  const matches = (value: string, pattern: WirePattern, exact: boolean | undefined) => {
    const text = normal(value);
    if ('source' in pattern) return new RegExp(pattern.source, pattern.flags).test(text);
    const wanted = normal(pattern.text);
    return exact ? text === wanted : text.toLowerCase().includes(wanted.toLowerCase());
  };

  const isHiddenFromTree = (element: Element) => {
    for (let node: Element | null = element; node; node = node.parentElement) {
      if (node.getAttribute('aria-hidden') === 'true') return true;
      if (node instanceof HTMLElement && node.hidden) return true;
      const style = getComputedStyle(node);
      if (style.display === 'none') return true;
    }
    return getComputedStyle(element).visibility === 'hidden';
  };

  const implicitRole = (element: Element): string | null => {
    const tag = element.tagName.toLowerCase();
    const type = (element.getAttribute('type') ?? 'text').toLowerCase();
    if (tag === 'button') return 'button';
    if (tag === 'a' && element.hasAttribute('href')) return 'link';
    if (/^h[1-6]$/.test(tag)) return 'heading';
    if (tag === 'nav') return 'navigation';
    if (tag === 'img') return element.getAttribute('alt') === '' ? null : 'img';
    if (tag === 'ul' || tag === 'ol') return 'list';
    if (tag === 'li') return 'listitem';
    if (tag === 'dialog') return 'dialog';
    if (tag === 'textarea') return 'textbox';
    if (tag === 'select') return 'combobox';
    if (tag === 'input') {
      if (['button', 'submit', 'reset', 'image'].includes(type)) return 'button';
      if (type === 'checkbox') return 'checkbox';
      if (['text', 'email', 'search', 'tel', 'url'].includes(type)) return 'textbox';
    }
    return null;
  };

  const roleOf = (element: Element) =>
    (element.getAttribute('role') ?? '').trim().split(/\s+/)[0] || implicitRole(element);

  const byIds = (ids: string) =>
    ids
      .split(/\s+/)
      .map((id) => document.getElementById(id))
      .filter((node): node is HTMLElement => node !== null)
      .map((node) => normal(node.textContent))
      .join(' ');

  const labelsOf = (element: Element): string[] => {
    const labels: string[] = [];
    const labelledBy = element.getAttribute('aria-labelledby');
    if (labelledBy) labels.push(byIds(labelledBy));
    const aria = element.getAttribute('aria-label');
    if (aria) labels.push(aria);
    const owned = (element as HTMLInputElement).labels;
    if (owned) for (const label of Array.from(owned)) labels.push(normal(label.textContent));
    return labels.filter((label) => normal(label) !== '');
  };

  const fromContent = new Set(['button', 'link', 'heading', 'menuitem', 'tab', 'option', 'checkbox', 'listitem']);
  const nameOf = (element: Element, role: string | null) => {
    const labels = labelsOf(element);
    if (labels.length > 0) return labels[0]!;
    if (element.tagName.toLowerCase() === 'img') return element.getAttribute('alt') ?? '';
    if (role && fromContent.has(role)) {
      const text = normal(element.textContent);
      if (text) return text;
    }
    return element.getAttribute('title') ?? '';
  };

  const all = (scope: Element | Document) => Array.from(scope.querySelectorAll('*'));

  const innermost = (found: Element[]) => found.filter((element) => !found.some((other) => other !== element && element.contains(other)));

  const stepFrom = (scope: Element | Document, step: QueryStep): Element[] => {
    switch (step.kind) {
      case 'css':
        return Array.from(scope.querySelectorAll(step.css));
      case 'role':
        return all(scope).filter(
          (element) =>
            roleOf(element) === step.role &&
            !isHiddenFromTree(element) &&
            (!step.name || matches(nameOf(element, step.role), step.name, step.exact)),
        );
      case 'label':
        return all(scope).filter((element) => labelsOf(element).some((label) => matches(label, step.text, step.exact)));
      case 'placeholder':
        return all(scope).filter(
          (element) => element.hasAttribute('placeholder') && matches(element.getAttribute('placeholder')!, step.text, step.exact),
        );
      case 'alt':
        return all(scope).filter(
          (element) => element.hasAttribute('alt') && matches(element.getAttribute('alt')!, step.text, step.exact),
        );
      case 'text':
        return innermost(
          all(scope).filter((element) => {
            const tag = element.tagName.toLowerCase();
            return tag !== 'script' && tag !== 'style' && tag !== 'head' && matches(element.textContent ?? '', step.text, step.exact);
          }),
        );
      default:
        return [];
    }
  };

  let found: Element[] = [root ?? document.documentElement];
  let first = true;
  for (const step of steps) {
    if (step.kind === 'nth') {
      const picked = step.index < 0 ? found[found.length + step.index] : found[step.index];
      found = picked ? [picked] : [];
      continue;
    }
    const next: Element[] = [];
    for (const scope of found) {
      for (const element of stepFrom(first && !root ? document : scope, step)) {
        if (!next.includes(element)) next.push(element);
      }
    }
    first = false;
    found = next.sort((a, b) => (a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1));
  }
  return found;
}

/** Whether an element is on screen, as Playwright's `isVisible` judges it. */
export function elementIsVisible(element: Element): boolean {
  const rect = element.getBoundingClientRect();
  if (rect.width === 0 && rect.height === 0) return false;
  const style = getComputedStyle(element);
  return style.visibility !== 'hidden' && style.display !== 'none';
}
