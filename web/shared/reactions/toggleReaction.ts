import type { AppDispatch } from '../../app/store';
import type { Reaction } from '../../data/threads/threadRecords';
import { threadThunks } from '../../data/threads/threadThunks';
import { reactionToggle } from './reactionRules';

/**
 * Sends the change that choosing `emoji` makes to the comment's reactions
 * (see `reactionToggle`); resolves when the request settled. Undefined when
 * there is nothing to send.
 */
export function toggleReaction(
  dispatch: AppDispatch,
  commentId: string,
  reactions: readonly Reaction[] | undefined,
  emoji: string,
  user: { id?: string; name?: string } | null | undefined,
): Promise<unknown> | undefined {
  const change = reactionToggle(reactions, emoji, user);
  if (!change) return undefined;
  return change.kind === 'remove'
    ? dispatch(threadThunks.removeReaction({ reactionId: change.reactionId, commentId }))
    : dispatch(threadThunks.addReaction({ commentId, emoji, userName: change.userName }));
}
