import { format } from 'date-fns';
import type { FocusGoal } from '../../../data/focus/userMemory';
import { recentFocusId } from '../../../data/focus/userMemory';
import type { Space } from '../../../data/records';
import {
  getFocusOverrides,
  rankSpacesForGoal,
  type FocusOverrides,
} from '../../../data/ranking/spaceRanking';

/** How many spaces the Recent focus shows. */
export const recentSpacesLimit = 20;

/** A list without the later entries of an id already listed: own spaces come before shared ones. */
export function uniqueById(spaces: readonly Space[]): Space[] {
  const seen = new Set<string>();
  return spaces.filter((space) => {
    if (seen.has(space.id)) return false;
    seen.add(space.id);
    return true;
  });
}

/** The time of a space's `updatedAt`, or null when it is missing or unreadable. */
export function updatedTime(space: Pick<Space, 'updatedAt'>): number | null {
  if (!space.updatedAt) return null;
  const time = Date.parse(space.updatedAt);
  return Number.isNaN(time) ? null : time;
}

/** Newest `updatedAt` first; spaces without a readable date go last, all ties in input order. */
export function newestFirst(spaces: readonly Space[]): Space[] {
  return [...spaces].sort(
    (a, b) => (updatedTime(b) ?? -Infinity) - (updatedTime(a) ?? -Infinity) || 0,
  );
}

/** Whether a focus id names a goal (neither no focus nor Recent). */
export function isGoalFocus(focusId: string | null): focusId is string {
  return focusId !== null && focusId !== recentFocusId;
}

export interface DisplayOrderInput {
  filtered: readonly Space[];
  focusId: string | null;
  goals: readonly FocusGoal[];
  overrides: FocusOverrides;
  /** The full list that pinned spaces are looked up in; the filtered list stands in while it is empty. */
  allSpaces: readonly Space[];
}

/** The spaces in the order the page shows them for its focus. */
export function displayOrder({
  filtered,
  focusId,
  goals,
  overrides,
  allSpaces,
}: DisplayOrderInput): Space[] {
  if (focusId === null) return newestFirst(filtered);
  if (focusId === recentFocusId) return newestFirst(filtered).slice(0, recentSpacesLimit);
  const goal = goals.find((entry) => entry.id === focusId);
  const model = goal?.payload?.model;
  if (!goal || !model) return newestFirst(filtered);

  const { pinned, removed } = getFocusOverrides(overrides, focusId);
  const removedIds = new Set(removed);
  const ranked = rankSpacesForGoal(filtered, model)
    .map((entry) => entry.space)
    .filter((space) => !removedIds.has(space.id));
  if (pinned.length === 0) return ranked;

  const lookup = allSpaces.length > 0 ? allSpaces : filtered;
  const byId = new Map<string, Space>();
  for (const space of lookup) if (!byId.has(space.id)) byId.set(space.id, space);
  const pinnedSpaces: Space[] = [];
  const pinnedIds = new Set<string>();
  for (const id of pinned) {
    const space = byId.get(id);
    if (!space || pinnedIds.has(id)) continue;
    pinnedIds.add(id);
    pinnedSpaces.push(space);
  }
  return [...pinnedSpaces, ...ranked.filter((space) => !pinnedIds.has(space.id))];
}

export interface MonthGroup {
  monthKey: string;
  label: string;
  spaces: Space[];
}

/** The key of spaces whose `updatedAt` cannot be read; their group comes last. */
export const undatedMonthKey = 'undated';

/** The display list by month of `updatedAt` in local time, latest month first, list order kept within. */
export function groupByMonth(spaces: readonly Space[]): MonthGroup[] {
  const groups = new Map<string, MonthGroup>();
  for (const space of spaces) {
    const time = updatedTime(space);
    const date = time === null ? null : new Date(time);
    const key =
      date === null
        ? undatedMonthKey
        : `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, '0')}`;
    let group = groups.get(key);
    if (!group) {
      const label =
        date === null
          ? 'Undated'
          : format(new Date(date.getFullYear(), date.getMonth(), 1), 'MMM. yyyy');
      group = { monthKey: key, label, spaces: [] };
      groups.set(key, group);
    }
    group.spaces.push(space);
  }
  return [...groups.values()].sort((a, b) => {
    if (a.monthKey === undatedMonthKey) return 1;
    if (b.monthKey === undatedMonthKey) return -1;
    return a.monthKey < b.monthKey ? 1 : a.monthKey > b.monthKey ? -1 : 0;
  });
}

/** "space" for one, else "spaces". */
export function spacesWord(count: number): string {
  return count === 1 ? 'space' : 'spaces';
}

export interface PagerState {
  /** The range text, "<first>–<last> of <total>". */
  range: string;
  canGoBack: boolean;
  canGoForward: boolean;
}

/** The pager of the spaces list, or null when every space fits on one page. */
export function spacesPager(page: number, limit: number, total: number): PagerState | null {
  if (total <= limit) return null;
  const first = (page - 1) * limit + 1;
  const last = Math.min(page * limit, total);
  return {
    range: `${first}\u2013${last} of ${total}`,
    canGoBack: page > 1,
    canGoForward: page * limit < total,
  };
}
