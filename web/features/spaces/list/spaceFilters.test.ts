import { renderHook, act } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { SharedUser, Space } from '../../../data/records';
import {
  filterSpaces,
  filterSpacesByPermission,
  SpacePermission,
  spaceVolumeOf,
  useSpaceFilters,
} from './spaceFilters';

function space(id: string, extra: Partial<Space> = {}): Space {
  return { id, title: id, ...extra };
}

const shared = (inviteEmail: string, invitationStatus: SharedUser['invitationStatus']) => ({
  userName: '',
  inviteEmail,
  invitationStatus,
});

describe('volume classes', () => {
  it.each([
    [undefined, 'xs'],
    [0, 'xs'],
    [1, 'xs'],
    [2, 'xs'],
    [3, 's'],
    [10, 's'],
    [11, 'm'],
    [20, 'm'],
    [21, 'l'],
    [500, 'l'],
  ])('%s resources is %s', (count, volume) => {
    expect(spaceVolumeOf({ resourceCount: count })).toBe(volume);
  });

  it('counts a shared space that carries only the shared count as empty', () => {
    const onlyShared = space('a', { sharedResourcesCount: 40 });
    expect(filterSpaces([onlyShared], '', null, '', 'xs')).toEqual([onlyShared]);
    expect(filterSpaces([onlyShared], '', null, '', 'l')).toEqual([]);
  });
});

describe('permission classes', () => {
  const me = 'Me@Example.test';
  const own = space('own', { user: { id: 'u', name: 'Me', email: 'me@example.TEST' } });
  const ownPublic = space('ownPublic', {
    user: { id: 'u', name: 'Me', email: 'me@example.test' },
    sharingSetting: { isPublic: true, sharedUsers: [], sharedTeams: [] },
  });
  const team = space('team', {
    user: { id: 'o', name: 'Other', email: 'other@example.test' },
    sharingSetting: {
      isPublic: true,
      sharedUsers: [shared('ME@example.test', 'accepted')],
      sharedTeams: [],
    },
  });
  const pendingOnly = space('pending', {
    user: { id: 'o', name: 'Other', email: 'other@example.test' },
    sharingSetting: {
      isPublic: false,
      sharedUsers: [
        shared('me@example.test', 'pending'),
        shared('me@example.test', 'declined'),
        shared('me@example.test', 'expired'),
        shared('', 'accepted'),
      ],
      sharedTeams: [],
    },
  });
  const all = [own, ownPublic, team, pendingOnly];

  it.each([
    [SpacePermission.PRIVATE_SPACE, ['own', 'ownPublic']],
    [SpacePermission.TEAM_SPACE, ['team']],
    [SpacePermission.PUBLIC_SPACE, ['ownPublic']],
  ])('%s holds %j, whatever the letter case of the addresses', (filter, ids) => {
    expect(filterSpacesByPermission(all, filter, me).map((s) => s.id)).toEqual(ids);
  });

  it('matches nothing without an e-mail address and nothing in an absent list', () => {
    for (const filter of Object.values(SpacePermission)) {
      expect(filterSpacesByPermission(all, filter, '')).toEqual([]);
      expect(filterSpacesByPermission(undefined, filter, me)).toEqual([]);
    }
  });

  it('refuses a filter it does not know', () => {
    expect(() => filterSpacesByPermission(all, 'FRIENDS', me)).toThrow(
      'Invalid filter type: FRIENDS',
    );
  });
});

describe('useSpaceFilters', () => {
  const spaces = [
    space('fair', { title: 'Fair Play', resourceCount: 12 }),
    space('desc', { title: 'Cooking', description: 'Uses AI a lot', resourceCount: 1 }),
    space('none', { title: 'Gardening', resourceCount: 12 }),
  ];

  it('searches inside words in any case, then narrows by volume, keeping input order', () => {
    const { result } = renderHook(() => useSpaceFilters(spaces, 'ai', null, ''));
    expect(result.current.filteredSpaces.map((s) => s.id)).toEqual(['fair', 'desc']);
    act(() => result.current.updateVolumeFilter('m'));
    expect(result.current.filters.volumeFilter).toBe('m');
    expect(result.current.filteredSpaces.map((s) => s.id)).toEqual(['fair']);
    act(() => result.current.updateVolumeFilter(null));
    expect(result.current.filteredSpaces).toHaveLength(2);
  });

  it('does not trim the search text', () => {
    expect(filterSpaces(spaces, ' play', null, '', null).map((s) => s.id)).toEqual(['fair']);
    expect(filterSpaces(spaces, 'play ', null, '', null)).toEqual([]);
  });
});
