import { useCallback, useMemo, useState } from 'react';
import type { Space } from '../../../data/records';

/** The permission classes of spaces, in the sidebar's order. */
export const SpacePermission = {
  PRIVATE_SPACE: 'PRIVATE_SPACE',
  TEAM_SPACE: 'TEAM_SPACE',
  PUBLIC_SPACE: 'PUBLIC_SPACE',
} as const;
export type SpacePermission = (typeof SpacePermission)[keyof typeof SpacePermission];

export const spacePermissionLabels: readonly { type: SpacePermission; label: string }[] = [
  { type: SpacePermission.PRIVATE_SPACE, label: 'Private Spaces' },
  { type: SpacePermission.TEAM_SPACE, label: 'Team Spaces' },
  { type: SpacePermission.PUBLIC_SPACE, label: 'Public Spaces' },
];

export function isSpacePermission(value: unknown): value is SpacePermission {
  return spacePermissionLabels.some((entry) => entry.type === value);
}

const sameAddress = (a: string | null | undefined, b: string) =>
  !!a && b !== '' && a.toLowerCase() === b.toLowerCase();

function isOwn(space: Space, email: string): boolean {
  return sameAddress(space.user?.email, email);
}

function isTeam(space: Space, email: string): boolean {
  return (space.sharingSetting?.sharedUsers ?? []).some(
    (shared) => shared?.invitationStatus === 'accepted' && sameAddress(shared.inviteEmail, email),
  );
}

/** The spaces of one permission class, in input order; an empty e-mail matches nothing. */
export function filterSpacesByPermission(
  spaces: readonly Space[] | null | undefined,
  filterType: string,
  email: string,
): Space[] {
  if (!spaces || spaces.length === 0) return [];
  switch (filterType) {
    case SpacePermission.PRIVATE_SPACE:
      return spaces.filter((space) => isOwn(space, email));
    case SpacePermission.TEAM_SPACE:
      return spaces.filter((space) => isTeam(space, email));
    case SpacePermission.PUBLIC_SPACE:
      return spaces.filter(
        (space) => isOwn(space, email) && space.sharingSetting?.isPublic === true,
      );
    default:
      throw new Error(`Invalid filter type: ${filterType}`);
  }
}

export type SpaceVolumeId = 'xs' | 's' | 'm' | 'l';

/** The volume classes by resource count; together they cover every count once. */
export const spaceVolumeFilters: readonly {
  id: SpaceVolumeId;
  label: string;
  min: number;
  max: number;
}[] = [
  { id: 'xs', label: 'xs (1-2)', min: 0, max: 2 },
  { id: 's', label: 'small (2-10)', min: 3, max: 10 },
  { id: 'm', label: 'medium (11-20)', min: 11, max: 20 },
  { id: 'l', label: 'large (20+)', min: 21, max: Infinity },
];

/** The volume class of a space by its own `resourceCount` (the shared count is not consulted). */
export function spaceVolumeOf(space: Pick<Space, 'resourceCount'>): SpaceVolumeId {
  const count = space.resourceCount || 0;
  return spaceVolumeFilters.find((entry) => count >= entry.min && count <= entry.max)?.id ?? 'l';
}

export interface SpaceFilters {
  volumeFilter: SpaceVolumeId | null;
}

/** Search text, then permission class, then volume class; input order is kept. */
export function filterSpaces(
  spaces: readonly Space[],
  searchText: string,
  permission: string | null,
  email: string,
  volume: SpaceVolumeId | null,
): Space[] {
  let out = [...spaces];
  if (searchText !== '') {
    const needle = searchText.toLowerCase();
    out = out.filter(
      (space) =>
        (space.title ?? '').toLowerCase().includes(needle) ||
        (space.description ?? '').toLowerCase().includes(needle),
    );
  }
  if (permission !== null) out = filterSpacesByPermission(out, permission, email);
  if (volume !== null) out = out.filter((space) => spaceVolumeOf(space) === volume);
  return out;
}

/** The spaces page's filters: the volume class lives here, the rest comes from the caller. */
export function useSpaceFilters(
  spaces: readonly Space[],
  searchText: string,
  permission: string | null,
  email: string,
) {
  const [volumeFilter, setVolumeFilter] = useState<SpaceVolumeId | null>(null);
  const filteredSpaces = useMemo(
    () => filterSpaces(spaces, searchText, permission, email, volumeFilter),
    [spaces, searchText, permission, email, volumeFilter],
  );
  const updateVolumeFilter = useCallback((id: SpaceVolumeId | null) => setVolumeFilter(id), []);
  const filters = useMemo<SpaceFilters>(() => ({ volumeFilter }), [volumeFilter]);
  return { filters, filteredSpaces, updateVolumeFilter };
}
