import { describe, expect, it } from 'vitest';
import { actionBarControls, isInviteAddress } from './actionBarRules';

describe('the action bar', () => {
  // [who, page, view, resource open] → the controls offered
  it.each([
    ['owner', 'private', 'resource', false, 'toolbar share edit'],
    ['owner', 'public', 'resource', false, 'toolbar'],
    ['reader', 'private', 'resource', false, 'toolbar'],
    ['visitor', 'public', 'resource', false, 'toolbar'],
    ['owner', 'private', 'mindmap', true, 'copy download clone settings inviteAvatar'],
    ['owner', 'public', 'mindmap', true, 'copy clone'],
    ['reader', 'private', 'mindmap', true, 'copy clone'],
    ['visitor', 'public', 'highlights', true, 'copy clone'],
    ['owner', 'private', 'mindmap', false, 'clone settings inviteAvatar'],
    ['owner', 'private', 'resource', true, 'copy download clone settings inviteAvatar'],
  ] as const)(
    'offers the %s on the %s page in %s (resource open: %s): %s',
    (who, page, view, open, shown) => {
      const controls = actionBarControls({
        isOwner: who === 'owner',
        isPublic: page === 'public',
        viewType: view,
        hasResource: open,
      });
      const offered = Object.entries(controls)
        .filter(([, on]) => on)
        .map(([name]) => name)
        .join(' ');
      expect(offered).toBe(shown);
    },
  );
});

describe('an invitation address', () => {
  it.each([
    ['ada@example.com', true],
    ['ada.l@mail.example.co.uk', true],
    ['a@b.c', true],
    ['ada@example', false],
    ['ada@@example.com', false],
    ['ada example@x.com', false],
    ['@example.com', false],
    ['ada@.com', false],
    [' ada@example.com', false],
    ['', false],
  ])('%j is accepted: %s', (text, ok) => {
    expect(isInviteAddress(text)).toBe(ok);
  });
});
