import { planInput, type Move } from './conversationMachine';
import {
  carryOut,
  mergeConfirmationStep,
  mergeNameStep,
  processLinks,
  saveValidatedLinks,
  startMerge,
  suggestSpaces,
} from './conversationOps';
import type { ConversationContext } from './conversationTypes';
import { streamFreeChat, type FreeChatTurn } from './freeChat';

/**
 * Carries out the moves of the input table for the turn `turn`, in order;
 * an effect is awaited where the table says so, and its outcome goes
 * through the results table with that turn.
 */
export async function runMoves(
  ctx: ConversationContext,
  moves: readonly Move[],
  chat: FreeChatTurn,
  turn: number,
): Promise<void> {
  for (const move of moves) {
    if (!ctx.isCurrent()) return;
    switch (move.kind) {
      case 'plan_input':
        await runMoves(ctx, planInput(ctx.read(), move.input), chat, turn);
        break;
      case 'free_chat':
        await streamFreeChat(chat, move.text, turn);
        break;
      case 'suggest':
        if (move.wait) await suggestSpaces(ctx, move.query, turn, move.links);
        else void suggestSpaces(ctx, move.query, turn, move.links);
        break;
      case 'process_links':
        await processLinks(ctx, move.links, { autoSave: move.autoSave ?? true, turn });
        break;
      case 'save':
        await saveValidatedLinks(ctx, move.links, { turn });
        break;
      case 'start_merge':
        await startMerge(ctx, turn);
        break;
      case 'merge_confirmation':
        await mergeConfirmationStep(ctx, move.text, move.command, turn);
        break;
      case 'merge_name':
        await mergeNameStep(ctx, move.text, move.command, turn);
        break;
      case 'say':
      case 'set':
        // At once: an effect that follows starts in the same turn.
        void carryOut(ctx, [move], turn);
        break;
      default:
        await carryOut(ctx, [move], turn);
    }
  }
}
