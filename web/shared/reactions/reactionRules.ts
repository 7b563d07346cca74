import type { Reaction } from '../../data/threads/threadRecords';

export interface ReactionEntry {
  emoji: string;
  count: number;
  /** The signed-in user's own reaction with this emoji, when there is one. */
  ownReactionId: string | undefined;
}

/** One entry per distinct emoji of a comment's reactions, in the order each first occurs. */
export function reactionSummary(
  reactions: readonly Reaction[] | undefined,
  userId: string | undefined,
): ReactionEntry[] {
  const entries = new Map<string, ReactionEntry>();
  for (const reaction of reactions ?? []) {
    const entry = entries.get(reaction.emoji) ?? {
      emoji: reaction.emoji,
      count: 0,
      ownReactionId: undefined,
    };
    entry.count += 1;
    if (userId && reaction.userId === userId) entry.ownReactionId ??= reaction.id;
    entries.set(reaction.emoji, entry);
  }
  return [...entries.values()];
}

/** What choosing an emoji on a comment does: take back the user's own reaction with it, or add one. */
export type ReactionToggle =
  { kind: 'remove'; reactionId: string } | { kind: 'add'; emoji: string; userName: string };

/**
 * The change that choosing `emoji` makes to a comment with `reactions`: the
 * user's own reaction with that emoji is taken back, else the user reacts
 * with it. Without a signed-in user who has an id and a name, nothing.
 */
export function reactionToggle(
  reactions: readonly Reaction[] | undefined,
  emoji: string,
  user: { id?: string; name?: string } | null | undefined,
): ReactionToggle | null {
  if (!user?.id || !user.name) return null;
  const own = reactions?.find(
    (reaction) => reaction.emoji === emoji && reaction.userId === user.id,
  );
  return own ? { kind: 'remove', reactionId: own.id } : { kind: 'add', emoji, userName: user.name };
}
