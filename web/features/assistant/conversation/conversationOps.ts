import type { Space } from '../../../data/records';
import type { Move } from './conversationMachine';
import {
  mergeConfirmationMoves,
  mergeNameMoves,
  results,
  type Destination,
  type Outcome,
} from './conversationResults';
import type { AssistantCommand, ConversationContext, ValidatedLink } from './conversationTypes';
import { checkLinks } from './links';
import {
  addLinksToSpace,
  createMergedSpace,
  createSpaceWith,
  findSuggestions,
  listSpacesToMerge,
  loadPickedSpace,
} from './spaceOps';

// ---------------------------------------------------------------------------
// The assistant's operations as the conversation sees them: each runs its
// effect, hands the outcome to the results table and carries out the moves
// the table answers, which are the only changes of the conversation that
// follow from an effect. An outcome that arrives once its conversation has
// gone (reset, unmount) changes nothing.
// ---------------------------------------------------------------------------

/** Hands an outcome to the results table and carries out its answer. */
export async function report(ctx: ConversationContext, outcome: Outcome): Promise<void> {
  if (!ctx.isCurrent()) return;
  await carryOut(
    ctx,
    results(ctx.read(), outcome, { hasTargetSpace: ctx.targetSpace() !== undefined }),
  );
}

/**
 * Carries out the moves of the results table in order; an effect's outcome
 * goes back to the table before the next move.
 */
export async function carryOut(ctx: ConversationContext, moves: readonly Move[]): Promise<void> {
  for (const move of moves) {
    switch (move.kind) {
      case 'say':
        ctx.addBotMessage(move.text, move.extra);
        break;
      case 'set':
        ctx.update(move.patch);
        break;
      case 'toast':
        if (move.tone === 'success') ctx.toastSuccess(move.text);
        else ctx.toastError(move.text);
        break;
      case 'close':
        ctx.onClose?.();
        break;
      case 'navigate': {
        const { path, afterMs } = move;
        if (afterMs === undefined) ctx.navigate(path);
        else ctx.scheduleBeyondReset(afterMs, (now) => now.navigate(path));
        break;
      }
      case 'discover':
        ctx.onDiscover(move.urls);
        break;
      case 'save_later': {
        const { links, promised } = move;
        // The user has seen the links accepted: a reset within that time does not lose them.
        ctx.scheduleBeyondReset(
          move.ms,
          (now) => void saveValidatedLinks(now, links, { promised }),
        );
        break;
      }
      case 'load_space':
        await report(ctx, await loadPickedSpace(ctx, move.space));
        break;
      case 'add_links':
        await report(ctx, await addLinksToSpace(ctx, move.space, move.links));
        break;
      case 'create_space':
        await report(ctx, await createSpaceWith(ctx, move.name, move.links, move.urls));
        break;
      case 'create_merged':
        await report(ctx, await createMergedSpace(ctx, move));
        break;
      default:
        // The input table's own effects (free chat, checks, saves and merge
        // steps asked for by an input) are started by runMoves.
        break;
    }
  }
}

/** Offers the spaces that resemble a name, or takes it for a new space. */
export async function suggestSpaces(ctx: ConversationContext, query: string): Promise<void> {
  await report(ctx, await findSuggestions(ctx, query));
}

/** A click on a suggested space: links go there from now on. */
export async function selectSuggestedSpace(ctx: ConversationContext, space: Space): Promise<void> {
  await report(ctx, { kind: 'picking', space });
}

export interface ProcessLinksOptions {
  /** Save a clean batch on its own a second later (the default); false always shows the summary. */
  autoSave?: boolean;
}

/** Checks one batch of links; the table saves it or sums it up. */
export async function processLinks(
  ctx: ConversationContext,
  links: readonly string[],
  { autoSave = true }: ProcessLinksOptions = {},
): Promise<void> {
  await report(ctx, { kind: 'checking' });
  const { validatedLinks: earlier, unsavedLinks: kept = [] } = ctx.read();
  const outcome = await checkLinks(
    ctx,
    links,
    { earlier, kept, autoSave },
    (found) => void report(ctx, found),
  );
  await report(ctx, outcome);
}

export interface SaveOptions {
  /** Where the automatic save was announced to go. */
  promised?: Destination;
}

/** Saves links where the conversation says they go. */
export async function saveValidatedLinks(
  ctx: ConversationContext,
  links: readonly ValidatedLink[],
  { promised }: SaveOptions = {},
): Promise<void> {
  await report(ctx, { kind: 'save', links: [...links], ...(promised ? { promised } : {}) });
}

/** Lists the user's spaces to pick for a merge. */
export async function startMerge(ctx: ConversationContext): Promise<void> {
  await report(ctx, await listSpacesToMerge(ctx));
}

/** Adds a listed space to the merge, or takes it out again. */
export function toggleMergeSelection(ctx: ConversationContext, space: Space): void {
  void report(ctx, { kind: 'toggled', space });
}

/** Input while spaces are being picked. */
export async function mergeConfirmationStep(
  ctx: ConversationContext,
  _text: string,
  command: AssistantCommand | undefined,
): Promise<void> {
  await carryOut(ctx, mergeConfirmationMoves(ctx.read(), command));
}

/** Input once the merge is confirmed. */
export async function mergeNameStep(
  ctx: ConversationContext,
  text: string,
  command: AssistantCommand | undefined,
): Promise<void> {
  await carryOut(ctx, mergeNameMoves(ctx.read(), text, command));
}

/** Creates a new space with the links of the selected spaces, each link once (ignoring case). */
export async function performMerge(ctx: ConversationContext, name: string): Promise<void> {
  await report(ctx, { kind: 'merge', name });
}
