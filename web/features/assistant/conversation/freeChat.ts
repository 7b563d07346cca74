import type { AppDispatch } from '../../../app/store';
import { streamChat } from '../../../data/chat/chatThunks';
import { makeMessage, makeMessageId, type ConversationStore } from './conversationMachine';
import { answer } from './conversationOps';
import type { AssistantMessage, ConversationContext } from './conversationTypes';

const playlistMarker = /\[EXTRACT_PLAYLIST:\s*([^\]]+)\]/;

export interface FreeChatTurn {
  ctx: ConversationContext;
  store: ConversationStore;
  dispatch: AppDispatch;
  /** Whether the panel is still shown (a reset does not stop the reply being read). */
  isShown: () => boolean;
  /** Where an offered playlist is kept, by the id of the offering message. */
  offers: Map<string, string>;
}

/**
 * One free-chat reply, for the turn `turn`: it is shown as it arrives; a
 * playlist that it names is offered for checking, never checked or saved on
 * its own. What the reply ends in (an apology, an offer) is the results
 * table's, and changes nothing once another turn has begun.
 */
export async function streamFreeChat(
  { ctx, store, dispatch, isShown, offers }: FreeChatTurn,
  text: string,
  turn: number,
): Promise<void> {
  const id = makeMessageId();
  let reply = '';
  store.dispatch({
    type: 'say',
    message: { id, type: 'ai', content: '', timestamp: new Date(), isStreaming: true },
  });
  store.dispatch({ type: 'streaming', streaming: true });
  const show = (patch: Partial<AssistantMessage>) =>
    store.dispatch({ type: 'updateMessage', id, patch });
  // Tokens that arrive together are drawn together: one change of the list
  // per turn of the event loop, not one per token.
  let drawPending = false;
  const showReply = () => {
    if (drawPending) return;
    drawPending = true;
    queueMicrotask(() => {
      drawPending = false;
      if (ctx.isCurrent()) show({ content: reply });
    });
  };
  const finish = () => {
    store.dispatch({ type: 'streaming', streaming: false });
    show({ content: reply, isStreaming: false });
  };
  try {
    await dispatch(
      streamChat({
        messages: [{ role: 'user', content: text }],
        onChunk: (token) => {
          reply += token;
          showReply();
        },
      }),
    ).unwrap();
  } catch {
    if (!isShown()) return;
    for (const move of answer(ctx, { kind: 'chat_failed' }, turn))
      if (move.kind === 'say') ctx.addBotMessage(move.text, move.extra);
    finish();
    return;
  }
  if (!isShown()) return;
  finish();
  const named = playlistMarker.exec(reply)?.[1]?.trim() || undefined;
  for (const move of answer(ctx, { kind: 'chat_replied', playlist: named }, turn))
    if (move.kind === 'offer_playlist') offerPlaylist(move.playlist);

  function offerPlaylist(playlist: string) {
    const offer = makeMessage(
      'bot',
      `I spotted a playlist in my answer: ${playlist}\nShall I check its links for you?`,
      { showButton: true, buttonText: '🔍 Check playlist links', buttonCommand: playlist },
    );
    offers.set(offer.id, playlist);
    store.dispatch({ type: 'say', message: offer });
  }
}
