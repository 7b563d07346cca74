import type { Move } from './conversationMachine';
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
 * Carries out the moves of the input table in order; an effect is awaited
 * where the table says so, and its outcome goes through the results table.
 */
export async function runMoves(
  ctx: ConversationContext,
  moves: readonly Move[],
  chat: FreeChatTurn,
): Promise<void> {
  for (const move of moves) {
    if (!ctx.isCurrent()) return;
    switch (move.kind) {
      case 'free_chat':
        await streamFreeChat(chat, move.text);
        break;
      case 'suggest':
        if (move.wait) await suggestSpaces(ctx, move.query);
        else void suggestSpaces(ctx, move.query);
        break;
      case 'process_links':
        await processLinks(ctx, move.links, { autoSave: move.autoSave ?? true });
        break;
      case 'save':
        await saveValidatedLinks(ctx, move.links);
        break;
      case 'start_merge':
        await startMerge(ctx);
        break;
      case 'merge_confirmation':
        await mergeConfirmationStep(ctx, move.text, move.command);
        break;
      case 'merge_name':
        await mergeNameStep(ctx, move.text, move.command);
        break;
      case 'say':
      case 'set':
        // At once: an effect that follows starts in the same turn.
        void carryOut(ctx, [move]);
        break;
      default:
        await carryOut(ctx, [move]);
    }
  }
}
