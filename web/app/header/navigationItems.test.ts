import { describe, expect, it } from 'vitest';
import { isNavigationItemActive, navigationItems } from './navigationItems';

function activeOn(path: string): string[] {
  return navigationItems
    .filter((item) => isNavigationItemActive(item.path, path))
    .map((item) => item.label);
}

describe('the active navigation item', () => {
  it.each([
    ['/', ['Learning']],
    ['/focus', ['Focus']],
    ['/focus/goal-1', ['Focus']],
    ['/spaces', ['Spaces']],
    ['/spaces/s1/accept-invitation/x', ['Spaces']],
    ['/open-space/s1', []],
    ['/open-space/s1/r1', []],
    ['/help', []],
    ['/settings/general', []],
  ])('on %s is %j', (path, labels) => {
    expect(activeOn(path)).toEqual(labels);
  });

  it('lists Learning, Focus and Spaces in that order', () => {
    expect(navigationItems.map((item) => [item.label, item.path])).toEqual([
      ['Learning', '/'],
      ['Focus', '/focus'],
      ['Spaces', '/spaces'],
    ]);
  });
});
