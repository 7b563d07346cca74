import type { Space } from '../../../data/records';
import type { Move } from './conversationMachine';
import {
  mergeConfirmationMoves,
  mergeNameMoves,
  results,
  toldAfterLeaving,
  type Destination,
  type Outcome,
  type WriteOutcome,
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
// follow from an effect. Every outcome carries the turn that asked for it:
// an answer that arrives once its conversation has gone (reset, unmount), or
// once a later input or click has begun another turn, changes nothing; the
// outcome of a write is told whenever it ends.
// ---------------------------------------------------------------------------

/** The results table's answer to an outcome of the turn `turn`. */
export function answer(ctx: ConversationContext, outcome: Outcome, turn: number): Move[] {
  if (!ctx.isCurrent()) return [];
  return results(ctx.read(), outcome, { hasTargetSpace: ctx.targetSpace() !== undefined }, turn);
}

/** Hands an outcome of the turn `turn` to the results table and carries out its answer. */
export async function report(
  ctx: ConversationContext,
  outcome: Outcome,
  turn: number,
): Promise<void> {
  await carryOut(ctx, answer(ctx, outcome, turn), turn);
}

/**
 * Tells the outcome of a write of the turn `turn` when it ends: in the
 * conversation as it is then (after a reset, the new one), or, once the
 * panel has gone, by a toast alone.
 */
export async function tell(
  ctx: ConversationContext,
  outcome: WriteOutcome,
  turn: number,
): Promise<void> {
  const now = ctx.present();
  if (now) {
    await carryOut(now, answer(now, outcome, turn), now.read().turn);
    return;
  }
  for (const move of toldAfterLeaving(ctx.read(), outcome))
    if (move.kind === 'toast') ctx.announce(move.tone, move.text);
}

/** Whether `turn` is still the conversation's turn. */
export function isTurn(ctx: ConversationContext, turn: number): boolean {
  return ctx.isCurrent() && ctx.read().turn === turn;
}

/**
 * Carries out the moves of the results table in order; an effect's outcome
 * goes back to the table, for the same turn, before the next move.
 */
export async function carryOut(
  ctx: ConversationContext,
  moves: readonly Move[],
  turn: number,
): Promise<void> {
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
        // The user has seen the links accepted: a reset within that time
        // does not lose them. The save is a request of its own, answered in
        // the turn it begins in.
        ctx.scheduleBeyondReset(
          move.ms,
          (now) => void saveValidatedLinks(now, links, { promised, turn: now.read().turn }),
        );
        break;
      }
      case 'load_space':
        await report(ctx, await loadPickedSpace(ctx, move.space), turn);
        break;
      case 'add_links':
        await tell(ctx, await addLinksToSpace(ctx, move.space, move.links), turn);
        break;
      case 'create_space':
        await tell(ctx, await createSpaceWith(ctx, move.name, move.links, move.urls), turn);
        break;
      case 'create_merged':
        await tell(ctx, await createMergedSpace(ctx, move), turn);
        break;
      case 'process_links':
        await processLinks(ctx, move.links, { autoSave: move.autoSave ?? true, turn });
        break;
      default:
        // The input table's own effects (free chat, checks, saves and merge
        // steps asked for by an input) are started by runMoves.
        break;
    }
  }
}

/**
 * Offers the spaces that resemble a name, or takes it for a new space; the
 * links given with it go with the target picked, or with the new space.
 */
export async function suggestSpaces(
  ctx: ConversationContext,
  query: string,
  turn: number,
  links: readonly string[] = [],
): Promise<void> {
  const outcome = await findSuggestions(ctx, query);
  await report(
    ctx,
    (outcome.kind === 'no_match' || outcome.kind === 'found') && links.length > 0
      ? { ...outcome, links: [...links] }
      : outcome,
    turn,
  );
}

/** A click on a suggested space (a turn of its own): links go there from now on. */
export async function selectSuggestedSpace(
  ctx: ConversationContext,
  space: Space,
  turn: number,
): Promise<void> {
  await report(ctx, { kind: 'picking', space }, turn);
}

export interface ProcessLinksOptions {
  /** Save a clean batch on its own a second later (the default); false always shows the summary. */
  autoSave?: boolean;
  /** The turn that asked for the check. */
  turn: number;
}

/** Checks one batch of links; the table saves it or sums it up. */
export async function processLinks(
  ctx: ConversationContext,
  links: readonly string[],
  { autoSave = true, turn }: ProcessLinksOptions,
): Promise<void> {
  await report(ctx, { kind: 'checking', links: [...links] }, turn);
  const { validatedLinks: earlier, unsavedLinks: kept = [] } = ctx.read();
  const outcome = await checkLinks(
    { isAddPlaylistMode: ctx.isAddPlaylistMode, isCurrent: () => isTurn(ctx, turn) },
    links,
    { earlier, kept, autoSave },
    (found) => void report(ctx, found, turn),
  );
  await report(ctx, outcome, turn);
  // The check is over, whatever became of its answer: input is taken again.
  // A check left for a later turn (a pick, a reset) was let go by that turn,
  // and leaves alone the flag of a check that may have begun since.
  if (isTurn(ctx, turn) && ctx.read().processing)
    ctx.update({ processing: false, checkingLinks: [] });
}

export interface SaveOptions {
  /** Where the automatic save was announced to go. */
  promised?: Destination;
  /** The turn that asked for the save. */
  turn: number;
}

/** Saves links where the conversation says they go. */
export async function saveValidatedLinks(
  ctx: ConversationContext,
  links: readonly ValidatedLink[],
  { promised, turn }: SaveOptions,
): Promise<void> {
  await report(ctx, { kind: 'save', links: [...links], ...(promised ? { promised } : {}) }, turn);
}

/** Lists the user's spaces to pick for a merge. */
export async function startMerge(ctx: ConversationContext, turn: number): Promise<void> {
  await report(ctx, await listSpacesToMerge(ctx), turn);
}

/** A click on a listed space (a turn of its own): adds it to the merge, or takes it out again. */
export function toggleMergeSelection(ctx: ConversationContext, space: Space, turn: number): void {
  void report(ctx, { kind: 'toggled', space }, turn);
}

/** Input while spaces are being picked. */
export async function mergeConfirmationStep(
  ctx: ConversationContext,
  _text: string,
  command: AssistantCommand | undefined,
  turn: number,
): Promise<void> {
  await carryOut(ctx, mergeConfirmationMoves(ctx.read(), command), turn);
}

/** Input once the merge is confirmed. */
export async function mergeNameStep(
  ctx: ConversationContext,
  text: string,
  command: AssistantCommand | undefined,
  turn: number,
): Promise<void> {
  await carryOut(ctx, mergeNameMoves(ctx.read(), text, command), turn);
}

/** Creates a new space with the links of the selected spaces, each link once (ignoring case). */
export async function performMerge(
  ctx: ConversationContext,
  name: string,
  turn: number,
): Promise<void> {
  await report(ctx, { kind: 'merge', name }, turn);
}
