import { spaceResourceCount, type Space } from '../records';

/** A focus goal's ranking model, as the ranking reads it. */
export interface FocusGoalModel {
  keywords?: { term: string; weight: number }[] | null;
  signals?: {
    titleWeight?: number | null;
    descriptionWeight?: number | null;
    depthBoost?: boolean | null;
  } | null;
}

/** The part of a focus goal record that carries its pins. */
export interface FocusGoalPins {
  id: string;
  payload?: { pinnedSpaceIds?: unknown; removedSpaceIds?: unknown; [key: string]: unknown } | null;
}

export type RelevanceTier = 'high' | 'medium' | 'low';

export interface RankedSpace {
  space: Space;
  score: number;
  tier: RelevanceTier;
}

export interface FocusOverride {
  pinned: string[];
  removed: string[];
}

export type FocusOverrides = Record<string, FocusOverride>;

export const rankingStopWords: ReadonlySet<string> = new Set(['channel']);

const dayMs = 24 * 60 * 60 * 1000;
const recencyWindowMs = 30 * dayMs;
const recencyBoost = 0.08;
const depthBoost = 0.08;
const depthBoostMinResources = 5;

/** Lower-cased words of a text, without surrounding punctuation or stop words. */
export function tokenizeWords(text: string | null | undefined): string[] {
  return (text ?? '')
    .toLowerCase()
    .split(/\s+/)
    .map((piece) => piece.replace(/^[^a-z0-9]+/, '').replace(/[^a-z0-9]+$/, ''))
    .filter((word) => word !== '' && !rankingStopWords.has(word));
}

/** The Levenshtein distance of two texts. */
export function editDistance(a: string, b: string): number {
  let previous = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const current = [i];
    for (let j = 1; j <= b.length; j++) {
      const substitution = previous[j - 1]! + (a[i - 1] === b[j - 1] ? 0 : 1);
      current[j] = Math.min(previous[j]! + 1, current[j - 1]! + 1, substitution);
    }
    previous = current;
  }
  return previous[b.length]!;
}

/** How well a term matches a list of words: 1 exact, 0.5 containment, 0.3 a near miss of a short term, else 0. */
export function matchTerm(term: string, words: readonly string[]): number {
  // An empty term would be "contained" in every word.
  if (term === '') return 0;
  if (words.includes(term)) return 1;
  if (words.some((word) => word.includes(term) || (word.length >= 4 && term.includes(word))))
    return 0.5;
  if (term.length <= 4 && words.some((word) => editDistance(term, word) <= 1)) return 0.3;
  return 0;
}

export function relevanceTier(score: number): RelevanceTier {
  if (score >= 0.5) return 'high';
  if (score >= 0.25) return 'medium';
  return 'low';
}

function isRecent(updatedAt: string | null | undefined, now: number): boolean {
  if (!updatedAt) return false;
  const time = Date.parse(updatedAt);
  return !Number.isNaN(time) && now - time < recencyWindowMs;
}

/** The score of one space against a model at the time `now` (milliseconds since the epoch). */
export function scoreSpace(space: Space, model: FocusGoalModel, now: number): number {
  const keywords = model.keywords ?? [];
  const signals = model.signals ?? {};
  const titleWords = tokenizeWords(space.title);
  const description = (space.description ?? '').trim();
  const descriptionWords = tokenizeWords(description);
  const hasDescription = description !== '';
  const titleWeight = hasDescription ? (signals.titleWeight ?? 0.7) : 1;
  const descriptionWeight = hasDescription ? (signals.descriptionWeight ?? 0.3) : 0;

  const normaliser = [...keywords]
    .sort((a, b) => b.weight - a.weight)
    .slice(0, 3)
    .reduce((sum, keyword) => sum + keyword.weight / 10, 0);
  const raw = keywords.reduce((sum, keyword) => {
    const term = (keyword.term ?? '').toLowerCase();
    const fit =
      matchTerm(term, titleWords) * titleWeight +
      matchTerm(term, descriptionWords) * descriptionWeight;
    return sum + (keyword.weight / 10) * fit;
  }, 0);

  let score = normaliser > 0 ? Math.min(1, raw / normaliser) : 0;
  if (isRecent(space.updatedAt, now)) score = Math.min(1, score + recencyBoost);
  if (signals.depthBoost === true && spaceResourceCount(space) >= depthBoostMinResources) {
    score = Math.min(1, score + depthBoost);
  }
  return score;
}

/**
 * The spaces that fit a goal, best first; spaces of equal score keep their
 * input order. Spaces of the tier "low" are left out unless `includeLow`.
 */
export function rankSpacesForGoal(
  spaces: readonly Space[],
  model: FocusGoalModel | null | undefined,
  includeLow = false,
): RankedSpace[] {
  const ranked = spaces.map((space) => {
    const score = scoreSpace(space, model ?? {}, Date.now());
    return { space, score, tier: relevanceTier(score) };
  });
  return ranked
    .filter((entry) => includeLow || entry.tier !== 'low')
    .sort((a, b) => b.score - a.score);
}

function idList(value: unknown): string[] {
  return Array.isArray(value) ? (value as string[]) : [];
}

/** The pinned and removed spaces of every goal, by goal id; a later goal with the same id wins. */
export function buildFocusOverrides(
  goals: readonly FocusGoalPins[] | null | undefined,
): FocusOverrides {
  const overrides: FocusOverrides = {};
  for (const goal of goals ?? []) {
    overrides[goal.id] = {
      pinned: idList(goal.payload?.pinnedSpaceIds),
      removed: idList(goal.payload?.removedSpaceIds),
    };
  }
  return overrides;
}

export function getFocusOverrides(
  overrides: FocusOverrides | null | undefined,
  focusId: string,
): FocusOverride {
  const entry = overrides?.[focusId];
  return { pinned: idList(entry?.pinned), removed: idList(entry?.removed) };
}

export interface OverriddenSpace {
  space: Space;
  pinned: boolean;
  /** The space's ranking, or null for a pinned space that did not rank. */
  ranked: RankedSpace | null;
}

/**
 * Applies a focus's pins to a ranking: the pinned spaces first, in pin
 * order, looked up among all the user's spaces (whatever their score, and
 * even when also removed); then the ranked spaces that are neither pinned
 * nor removed.
 */
export function applyFocusOverrides(
  ranked: readonly RankedSpace[],
  allSpaces: readonly Space[],
  override: FocusOverride,
): OverriddenSpace[] {
  const pinnedIds = new Set(override.pinned);
  const removedIds = new Set(override.removed);
  const rankById = new Map(ranked.map((entry) => [entry.space.id, entry]));
  const spaceById = new Map<string, Space>();
  for (const space of allSpaces) if (!spaceById.has(space.id)) spaceById.set(space.id, space);

  const pinned: OverriddenSpace[] = [];
  const seen = new Set<string>();
  for (const id of override.pinned) {
    const space = spaceById.get(id);
    if (!space || seen.has(id)) continue;
    seen.add(id);
    pinned.push({ space, pinned: true, ranked: rankById.get(id) ?? null });
  }
  const rest = ranked
    .filter((entry) => !removedIds.has(entry.space.id) && !pinnedIds.has(entry.space.id))
    .map((entry) => ({ space: entry.space, pinned: false, ranked: entry }));
  return [...pinned, ...rest];
}
