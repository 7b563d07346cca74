import type { AssistantState, ConversationSnapshot } from './conversationTypes';

/**
 * What the user can do in the panel:
 * - "input": the message box, the inline input, a message's button, the
 *   "/new" and "/search" buttons and "🔗 Confirm Merge" (which fill the box);
 * - "offer": the button that checks a playlist a free-chat reply named;
 * - "pick": a suggested space; "toggle": a space listed for merging;
 * - "quick_save": the save button under a summary;
 * - "reset": the "/reset" button, or the word typed.
 * (The close button is always taken, and begins no turn.)
 */
export type UserEvent = 'input' | 'offer' | 'pick' | 'toggle' | 'quick_save' | 'reset';

/** States in which a write is being made: nothing new starts but a reset. */
export const writingStates: readonly AssistantState[] = ['saving', 'merging_spaces'];

export type EventGate = Pick<ConversationSnapshot, 'state' | 'processing'> & {
  /** A free-chat reply is being read. */
  streaming: boolean;
};

/**
 * Whether the panel takes an event now. One it does not take is refused
 * before anything happens: it begins no turn, so nothing under way goes
 * stale. A link check and a reply being read refuse what would answer or
 * start over (input, reset, the quick save, during a check); a write being
 * made refuses everything but a reset, which keeps the write under way.
 */
export function takesEvent(conversation: EventGate, event: UserEvent): boolean {
  const { processing, streaming } = conversation;
  const writing = writingStates.includes(conversation.state);
  switch (event) {
    case 'input':
    case 'offer':
      return !processing && !streaming && !writing;
    case 'reset':
      return !processing && !streaming;
    case 'quick_save':
      return !processing && !writing;
    case 'pick':
    case 'toggle':
      return !writing;
  }
}
