import { afterEach, describe, expect, it } from 'vitest';
import { hasReturnPath, inAppPath, rememberReturnPath, takeReturnPath } from './returnPath';

afterEach(() => sessionStorage.clear());

describe('the place to return to after signing in', () => {
  it.each([
    ['/spaces/S1/accept-invitation/u-42', true],
    ['/spaces/S%2F1/accept-invitation/ada%40example.com', true],
    ['/open-space/s1?focus=a#b', true],
    ['/', true],
    ['//evil.example/path', false],
    ['/\\evil.example', false],
    ['/spaces\\..\\x', false],
    ['https://evil.example/', false],
    ['javascript:alert(1)', false],
    ['spaces/S1', false],
    ['', false],
    ['/\t/evil.example', false],
    ['/\n/evil.example', false],
    ['/login', false],
    ['/LOGIN/', false],
    [' /spaces', false],
  ])('%j is an in-app path: %s', (path, kept) => {
    expect(inAppPath(path)).toBe(kept ? path : null);
    rememberReturnPath(path);
    expect(hasReturnPath()).toBe(kept);
    expect(takeReturnPath()).toBe(kept ? path : null);
  });

  it('is handed out once, and a stored value that is no in-app path is never handed out', () => {
    rememberReturnPath('/spaces/S1/accept-invitation/u-42');
    expect(takeReturnPath()).toBe('/spaces/S1/accept-invitation/u-42');
    expect(takeReturnPath()).toBeNull();
    sessionStorage.setItem('qv.returnPath', '//evil.example');
    expect(hasReturnPath()).toBe(false);
    expect(takeReturnPath()).toBeNull();
    expect(inAppPath(42)).toBeNull();
  });
});
