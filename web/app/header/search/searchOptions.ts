import type { ReactElement } from 'react';
import type { Space, SpaceSearchHit } from '../../../data/records';

export type SpaceSearchOptionType = 'space' | 'resource' | 'create_space';

/** One row of the header search list. */
export interface SpaceSearchOption {
  id: string;
  label: string;
  type: SpaceSearchOptionType | string;
  icon?: ReactElement;
  spaceId?: string;
  searchQuery?: string;
}

export const createRowId = 'create-new';

function labelOf(title: string | null | undefined): string {
  return title ? title : 'Untitled Space';
}

export function spaceToOption(space: Pick<Space, 'id' | 'title'>): SpaceSearchOption {
  return { id: space.id, label: labelOf(space.title), type: 'space' };
}

/** The searchable spaces whose label contains the text, ignoring letter case. */
export function localMatches(options: SpaceSearchOption[], text: string): SpaceSearchOption[] {
  if (text === '') return [];
  const needle = text.toLowerCase();
  return options.filter((option) => option.label.toLowerCase().includes(needle));
}

/** Keeps the first option of each id, in order. */
export function uniqueById(options: SpaceSearchOption[]): SpaceSearchOption[] {
  const seen = new Set<string>();
  return options.filter((option) => {
    if (seen.has(option.id)) return false;
    seen.add(option.id);
    return true;
  });
}

/**
 * The server's hits as rows: a later hit with the same id replaces an earlier
 * one in the earlier one's place, and hits already among the local matches go.
 */
export function serverHitsToOptions(
  hits: SpaceSearchHit[],
  local: SpaceSearchOption[],
): SpaceSearchOption[] {
  const byId = new Map<string, SpaceSearchOption>();
  for (const hit of hits) {
    const option: SpaceSearchOption = {
      id: hit.id,
      label: labelOf(hit.title),
      type: hit.spaceType || 'space',
    };
    if (option.type === 'resource' && hit.spaceId) option.spaceId = hit.spaceId;
    byId.set(hit.id, option);
  }
  const localIds = new Set(local.map((option) => option.id));
  return [...byId.values()].filter((option) => !localIds.has(option.id));
}

/** What the box is given: nothing without text, else local matches then server hits. */
export function searchBoxOptions(
  text: string,
  local: SpaceSearchOption[],
  server: SpaceSearchOption[],
): SpaceSearchOption[] {
  if (text === '') return [];
  return uniqueById([...local, ...server]);
}

export function createRow(text: string): SpaceSearchOption {
  return {
    id: createRowId,
    type: 'create_space',
    searchQuery: text,
    label: `Create New Space: "${text} "`,
  };
}
