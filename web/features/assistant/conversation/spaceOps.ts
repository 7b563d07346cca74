import { startAutoAnalysis } from '../../../data/analysis/autoAnalyzeSlice';
import { getResourceTypeFromUrl } from '../../../data/links/linkKinds';
import { ResourceType, type ResourceLinkInput, type Space } from '../../../data/records';
import { spaceThunks } from '../../../data/spaces/spaceThunks';
import {
  AssistantCommand,
  type ConversationContext,
  type ConversationSnapshot,
  type ValidatedLink,
} from './conversationTypes';
import { toValidatedLinks } from './savedLinks';

export const noValidLinksText =
  "No valid links found. Please share new links, or type 'reset' to start it over.";

/** How long the success message of a creation stays before the new space opens. */
export const createdNavigationDelayMs = 2000;
/** How long the success message of a merge stays before the merged space opens. */
export const mergedNavigationDelayMs = 3000;

const similarityFloor = 0.35;
const suggestionLimit = 3;

function spacePath(spaceId: string): string {
  return `/open-space/${spaceId}`;
}

function words(text: string): string[] {
  return text
    .toLowerCase()
    .split(/\s+/)
    .filter((word) => word !== '');
}

/** The edit distance of two strings (insertions, deletions and substitutions cost 1). */
export function levenshteinDistance(a: string, b: string): number {
  let previous = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i += 1) {
    const current = [i];
    for (let j = 1; j <= b.length; j += 1) {
      const substitution = previous[j - 1]! + (a[i - 1] === b[j - 1] ? 0 : 1);
      current.push(Math.min(previous[j]! + 1, current[j - 1]! + 1, substitution));
    }
    previous = current;
  }
  return previous[b.length]!;
}

/**
 * How much a space title resembles a query, from 0 to 1: by the query's
 * words found in the title, or, for a query of one short word, by the edit
 * distance of the whole texts.
 */
export function titleSimilarity(query: string, title: string): number {
  const queryWords = words(query);
  if (queryWords.length === 0) return 0;
  const titleWords = words(title);
  let exact = 0;
  let partial = 0;
  for (const word of queryWords) {
    if (titleWords.includes(word)) {
      exact += 1;
      partial += 1;
    } else if (titleWords.some((t) => t.includes(word) || word.includes(t))) {
      partial += 1;
    }
  }
  if (queryWords.length === 1 && queryWords[0]!.length <= 3) {
    const [longer, shorter] = query.length > title.length ? [query, title] : [title, query];
    if (longer.length === 0) return 1;
    return (
      (longer.length - levenshteinDistance(longer.toLowerCase(), shorter.toLowerCase())) /
      longer.length
    );
  }
  return (0.8 * partial) / queryWords.length + (0.2 * exact) / queryWords.length;
}

/**
 * Up to three spaces whose titles resemble the query, best first; when none
 * resembles it enough, up to three whose title starts with the query or
 * holds it as a word. None without a signed-in user.
 */
export function findSimilarSpaces(
  query: string,
  spaces: readonly Space[],
  userId: string | undefined,
): Space[] {
  if (!userId) return [];
  try {
    const ranked = spaces
      .map((space) => ({ space, score: titleSimilarity(query, space.title ?? '') }))
      .filter(({ score }) => score > similarityFloor)
      .sort((a, b) => b.score - a.score)
      .slice(0, suggestionLimit)
      .map(({ space }) => space);
    if (ranked.length > 0) return ranked;
    const q = query.trim().toLowerCase();
    return spaces
      .filter((space) => {
        const title = (space.title ?? '').trim().toLowerCase();
        return title.startsWith(q) || title.split(/\s+/).includes(q);
      })
      .slice(0, suggestionLimit);
  } catch {
    return [];
  }
}

/** The name of the playlist a batch of links is saved as. */
export function getBatchSpaceName(links: readonly ValidatedLink[]): string {
  return links.length > 0 &&
    links.every((link) => getResourceTypeFromUrl(link.url) === ResourceType.YOUTUBE)
    ? 'Imported from YouTube'
    : 'Imported batch';
}

/**
 * Offers the spaces that resemble the name the user typed, or takes the
 * name for a new space when none does. It acts on a later microtask, so a
 * caller that starts it without waiting and then sets its own state is
 * overtaken by the suggestion's state.
 */
export async function suggestSpaces(ctx: ConversationContext, query: string): Promise<void> {
  await Promise.resolve();
  if (!ctx.isCurrent()) return;
  ctx.update({ spaceName: query });
  const candidates = findSimilarSpaces(query, ctx.searchableSpaces(), ctx.userId);
  if (candidates.length > 0) {
    ctx.update({ state: 'showing_suggestions' });
    ctx.addBotMessage(
      `I found ${candidates.length} existing spaces that might be similar to "${query}".`,
      {
        suggestedSpaces: candidates,
        showButton: true,
        buttonText: `Or create new space - "${query}"`,
        buttonCommand: AssistantCommand.CREATE_NEW_SPACE,
      },
    );
    return;
  }
  ctx.addBotMessage(
    `Perfect! "${query}" is a great name. Share your links with me - I'll validate and organize them for you! 💡`,
  );
  ctx.update({ state: 'waiting_links' });
}

/** Takes a suggested space as the one to add links to, with the links it already holds. */
export async function selectSuggestedSpace(ctx: ConversationContext, space: Space): Promise<void> {
  ctx.update({ pickedSpace: space, state: 'adding_to_existing' });
  try {
    const loaded = await ctx.dispatch(spaceThunks.getSpaceById({ spaceId: space.id })).unwrap();
    if (!ctx.isCurrent()) return;
    ctx.update({ pickedSpace: loaded, validatedLinks: toValidatedLinks(loaded) });
  } catch {
    if (!ctx.isCurrent()) return;
    ctx.update({ validatedLinks: toValidatedLinks(space) });
  }
  ctx.addBotMessage(
    `Great choice! Space "${space.title}" is selected. Now, you can paste content link(s) with me...`,
  );
}

function resourceEntry(link: ValidatedLink): ResourceLinkInput {
  const entry: ResourceLinkInput = { title: link.title || link.url, url: link.url };
  if (link.playlistContext)
    entry.metadata = {
      sourcePlaylistId: link.playlistContext.playlistId,
      sourcePlaylistUrl: link.playlistContext.playlistUrl,
    };
  return entry;
}

/**
 * Saves links: into the picked space (then follows their automatic
 * analysis and opens the space), or into a new space named spaceName
 * (then opens it two seconds later). Links the picked space holds already
 * are left out.
 */
export interface SaveOptions {
  /**
   * Where the links go, when it was settled before the save began (the
   * automatic save); else the conversation's picked space or name.
   */
  destination?: Pick<ConversationSnapshot, 'pickedSpace' | 'spaceName'>;
}

export async function saveValidatedLinks(
  ctx: ConversationContext,
  links: readonly ValidatedLink[],
  { destination }: SaveOptions = {},
): Promise<void> {
  ctx.update({ autoSaving: false });
  const { pickedSpace, spaceName } = destination ?? ctx.read();
  if (!pickedSpace && spaceName.trim() === '') {
    ctx.addBotMessage('Can you give your space name or keywords?');
    ctx.update({ state: 'waiting_title' });
    return;
  }
  if (links.length === 0) {
    ctx.addBotMessage('Your space needs at least one link. Please share some links with me!');
    ctx.update({ state: pickedSpace ? 'adding_to_existing' : 'waiting_links' });
    return;
  }

  const held = new Set((pickedSpace?.resources ?? []).map((resource) => resource.link));
  const remaining = links.filter((link) => !held.has(link.url));
  const dropped = links.length - remaining.length;
  if (dropped > 0) ctx.addBotMessage(`I've removed ${dropped} duplicate links from your message.`);
  if (remaining.length === 0) {
    ctx.addBotMessage(noValidLinksText);
    ctx.update({ state: 'waiting_links' });
    return;
  }

  ctx.update({ state: 'saving' });
  const resources = remaining.map(resourceEntry);
  const playlist = ctx.isAddPlaylistMode
    ? { createPlaylist: true, playlistName: getBatchSpaceName(remaining) }
    : {};

  if (pickedSpace) {
    ctx.addBotMessage(`🚀 Adding your links to "${pickedSpace.title}"...`);
    let result;
    try {
      result = await ctx
        .dispatch(
          spaceThunks.addLinks({
            spaceId: pickedSpace.id,
            data: {
              resources,
              addMode: ctx.isAddPlaylistMode ? 'playlist' : 'individual',
              ...playlist,
            },
          }),
        )
        .unwrap();
    } catch {
      if (!ctx.isCurrent()) return;
      ctx.addBotMessage(
        '😔 Sorry, something went wrong while adding links to the existing space. Please try again!',
      );
      ctx.update({ state: 'adding_to_existing', pickedSpace, unsavedLinks: remaining });
      return;
    }
    // The links are saved whatever became of the conversation: follow their analysis.
    ctx.dispatch(startAutoAnalysis(result));
    if (!ctx.isCurrent()) return;
    ctx.update({ unsavedLinks: [] });
    const added = result.addedCount || resources.length;
    const word = added === 1 ? 'resource' : 'resources';
    ctx.addBotMessage(`🎉 Success! I've added ${added} new ${word} to "${pickedSpace.title}"!`);
    ctx.toastSuccess(`${added} ${word} added to "${pickedSpace.title}" successfully!`);
    ctx.onClose?.();
    ctx.navigate(spacePath(pickedSpace.id));
    return;
  }

  ctx.addBotMessage('🚀 Creating your space now...');
  let created: Space;
  try {
    if (!ctx.userId) throw new Error('Not signed in');
    created = await ctx
      .dispatch(
        spaceThunks.createSpace({
          userId: ctx.userId,
          data: { title: spaceName.trim(), description: '', resources, ...playlist },
        }),
      )
      .unwrap();
  } catch {
    if (!ctx.isCurrent()) return;
    ctx.addBotMessage(
      '😔 Sorry, something went wrong while creating your space. Please try again!',
    );
    // Kept for the next try: pasted links go with them, the quick save sends them.
    ctx.update({ state: 'ready_to_save', spaceName, unsavedLinks: remaining });
    return;
  }
  if (!ctx.isCurrent()) return;
  ctx.update({ unsavedLinks: [] });
  ctx.addBotMessage(
    `🎉 Congratulations! Your space "${spaceName}" has been created successfully with ${resources.length} links! Redirecting you to your new space...`,
  );
  const createdId = created?.id;
  if (createdId) {
    ctx.toastSuccess('Space created successfully!');
    ctx.onDiscover(links.map((link) => link.url));
    // The new space opens even when the conversation is reset meanwhile.
    ctx.scheduleBeyondReset(createdNavigationDelayMs, (now) => now.navigate(spacePath(createdId)));
  }
}

// ---------------------------------------------------------------------------
// Merging: pick two or more of the user's spaces, name the result, and
// create a new space with their links (each link once). The picked spaces
// stay as they are.
// ---------------------------------------------------------------------------

/** Lists the user's spaces to pick for a merge. */
export async function startMerge(ctx: ConversationContext): Promise<void> {
  let spaces: Space[] = [];
  if (ctx.userId) {
    try {
      const answer = await ctx
        .dispatch(spaceThunks.getUserSpaces({ userId: ctx.userId, viewMode: 'all' }))
        .unwrap();
      spaces = Array.isArray(answer) ? answer : Array.isArray(answer?.data) ? answer.data : [];
    } catch {
      spaces = [];
    }
    if (!ctx.isCurrent()) return;
  }
  if (spaces.length < 2) {
    ctx.addBotMessage(
      'You need at least 2 spaces to merge them together. You currently have less than 2 spaces. Would you like to create a new space instead?',
    );
    return;
  }
  ctx.update({ state: 'selecting_spaces_to_merge', mergeSelection: [] });
  ctx.addBotMessage(
    `Great! I found ${spaces.length} spaces in your account. Select the spaces you want to merge together. You need to pick at least 2 spaces:`,
    { availableSpaces: spaces },
  );
}

/** Adds a listed space to the merge, or takes it out again. */
export function toggleMergeSelection(ctx: ConversationContext, space: Space): void {
  const selection = ctx.read().mergeSelection;
  if (selection.some((chosen) => chosen.id === space.id)) {
    const next = selection.filter((chosen) => chosen.id !== space.id);
    ctx.update({ mergeSelection: next });
    ctx.addBotMessage(
      next.length > 0
        ? `Removed "${space.title}" from selection. You now have ${next.length} spaces selected.`
        : `Removed "${space.title}" from selection. Select at least 2 spaces to merge.`,
    );
    return;
  }
  const next = [...selection, space];
  ctx.update({ mergeSelection: next });
  ctx.addBotMessage(
    next.length >= 2
      ? `Added "${space.title}" to merge selection! You now have ${next.length} spaces selected. Type "confirm merge" when ready, or select more spaces.`
      : `Added "${space.title}" to merge selection! You now have ${next.length} spaces selected. Select at least one more space to merge.`,
  );
}

/** Input while spaces are being picked: "confirm merge" asks for the merged space's name. */
export function mergeConfirmationStep(
  ctx: ConversationContext,
  _text: string,
  command: AssistantCommand | undefined,
): void {
  const count = ctx.read().mergeSelection.length;
  if (command === AssistantCommand.CONFIRM_MERGE && count >= 2) {
    ctx.addBotMessage(
      `Great! You've selected ${count} spaces to merge. What would you like to name the new merged space?`,
    );
    ctx.update({ state: 'confirming_merge' });
    return;
  }
  ctx.addBotMessage(
    `Please select spaces from the list above by clicking on them. You currently have ${count} selected. You need at least 2 spaces to merge.`,
  );
}

/** Input once the merge is confirmed: "yes" merges, "no" cancels, anything else is the name. */
export async function mergeNameStep(
  ctx: ConversationContext,
  text: string,
  command: AssistantCommand | undefined,
): Promise<void> {
  const answer = text.toLowerCase();
  const { spaceName, mergeSelection } = ctx.read();
  if (answer === 'yes') {
    await performMerge(ctx, spaceName || 'Merged Space');
    return;
  }
  if (command === AssistantCommand.CANCEL_MERGE || answer === 'no') {
    ctx.addBotMessage("Merge cancelled. You can start over by saying 'merge spaces' again.");
    ctx.update({ state: 'greeting', mergeSelection: [] });
    return;
  }
  ctx.update({ spaceName: text });
  const titles = mergeSelection.map((space) => space.title).join(', ');
  const total = mergeSelection.reduce((sum, space) => sum + (space.resourceCount ?? 0), 0);
  ctx.addBotMessage(
    `Perfect! I'll merge these ${mergeSelection.length} spaces:\n• ${titles}\n\nInto a new space called "${text}" with approximately ${total} resources.\n\nType "yes" to confirm or "no" to cancel.`,
  );
}

/** Creates a new space with the links of the selected spaces, each link once (ignoring case). */
export async function performMerge(ctx: ConversationContext, name: string): Promise<void> {
  const selection = ctx.read().mergeSelection;
  if (selection.length < 2) {
    ctx.addBotMessage(
      'You need to select at least 2 spaces to merge. Please select more spaces first.',
    );
    return;
  }
  ctx.update({ state: 'merging_spaces' });
  ctx.addBotMessage(`🚀 Merging ${selection.length} spaces into "${name}"...`);

  const seen = new Set<string>();
  const resources: { title: string; url: string }[] = [];
  for (const space of selection)
    for (const resource of space.resources ?? []) {
      if (!resource.link) continue;
      const key = resource.link.toLowerCase();
      if (seen.has(key)) continue;
      seen.add(key);
      resources.push({ title: resource.title, url: resource.link });
    }
  const titles = selection.map((space) => space.title).join(', ');

  let created: Space;
  try {
    if (!ctx.userId) throw new Error('Not signed in');
    created = await ctx
      .dispatch(
        spaceThunks.createSpace({
          userId: ctx.userId,
          data: { title: name, description: `Merged from: ${titles}`, resources },
        }),
      )
      .unwrap();
  } catch {
    if (!ctx.isCurrent()) return;
    ctx.addBotMessage(
      '😔 Sorry, something went wrong while merging your spaces. Please try again!',
    );
    ctx.update({ state: 'selecting_spaces_to_merge' });
    return;
  }
  if (!ctx.isCurrent()) return;
  ctx.addBotMessage(
    `🎉 Success! Created "${name}" with ${resources.length} unique resources from ${selection.length} spaces!\n\n📝 Note: Your original spaces are still intact. You can delete them manually if needed.\n\nRedirecting you to your new merged space...`,
  );
  const createdId = created?.id;
  // The merged space opens even when the conversation is reset meanwhile.
  if (createdId)
    ctx.scheduleBeyondReset(mergedNavigationDelayMs, (now) => now.navigate(spacePath(createdId)));
  ctx.update({ mergeSelection: [], state: 'greeting' });
}
