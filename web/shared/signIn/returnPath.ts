/**
 * Where to go once the user has signed in, kept for the tab (session
 * storage) so that it outlives the trip through the sign-in screen. Only a
 * path inside the client is ever kept or handed back: one "/" and then
 * anything but a second "/" or a backslash, with no scheme and no control
 * characters, and never the login screen itself.
 */
const storageKey = 'qv.returnPath';

/** The path itself when it is a path inside this client, else null. */
export function inAppPath(value: unknown): string | null {
  if (typeof value !== 'string' || value.length > 2048) return null;
  if (!value.startsWith('/') || value.startsWith('//')) return null;
  if (value.includes('\\')) return null;
  // eslint-disable-next-line no-control-regex
  if (/[\u0000-\u001f\u007f]/.test(value)) return null;
  const base = 'http://client.invalid';
  let parsed: URL;
  try {
    parsed = new URL(value, base);
  } catch {
    return null;
  }
  if (parsed.origin !== base) return null;
  if (parsed.pathname.toLowerCase().replace(/\/+$/, '') === '/login') return null;
  return value;
}

function storage(): Storage | null {
  try {
    return typeof sessionStorage === 'undefined' ? null : sessionStorage;
  } catch {
    return null;
  }
}

/** Keeps `path` as the place to return to after signing in; other values are dropped. */
export function rememberReturnPath(path: string): void {
  const safe = inAppPath(path);
  if (!safe) return;
  try {
    storage()?.setItem(storageKey, safe);
  } catch {
    // Storage full or refused: the user lands on the usual screen.
  }
}

/** The kept place to return to, forgotten as it is handed out; null when none is kept. */
export function takeReturnPath(): string | null {
  const store = storage();
  if (!store) return null;
  let kept: string | null = null;
  try {
    kept = store.getItem(storageKey);
    store.removeItem(storageKey);
  } catch {
    return null;
  }
  return inAppPath(kept);
}

/** True when a place to return to is kept. */
export function hasReturnPath(): boolean {
  try {
    return inAppPath(storage()?.getItem(storageKey) ?? null) !== null;
  } catch {
    return false;
  }
}
