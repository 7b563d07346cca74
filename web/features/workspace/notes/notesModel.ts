import type { Comment, Thread } from '../../../data/threads/threadRecords';

/** Longer comments are shown folded to this many characters. */
export const foldLength = 200;

const timeOf = (comment: Comment | undefined): number => {
  const time = comment?.createdAt ? new Date(comment.createdAt).getTime() : 0;
  return Number.isNaN(time) ? 0 : time;
};

/**
 * Threads by the time of their last stored comment, oldest first, so the
 * most recently active one sits just above the composer. A thread without
 * comments counts as time 0; equal times keep the store's order.
 */
export function threadsByActivity(threads: readonly Thread[]): Thread[] {
  const last = (thread: Thread) => timeOf(thread.comments?.[thread.comments.length - 1]);
  return [...threads].sort((a, b) => last(a) - last(b));
}

/** A thread's comments by date, oldest first. */
export function commentsByDate(comments: readonly Comment[] | undefined): Comment[] {
  return [...(comments ?? [])].sort((a, b) => timeOf(a) - timeOf(b));
}

/** A thread as the panel lists it: with the comments shown so far, by date. */
export interface ShownThread {
  thread: Thread;
  comments: Comment[];
}

/**
 * The first `rows` rows of the list, a thread's header and each of its
 * comments counting one row each; `more` tells whether rows are left.
 */
export function firstRows(
  threads: readonly Thread[],
  rows: number,
): { shown: ShownThread[]; more: boolean } {
  const shown: ShownThread[] = [];
  let left = rows;
  for (const thread of threads) {
    if (left <= 0) return { shown, more: true };
    left -= 1;
    const comments = commentsByDate(thread.comments);
    const taken = comments.length <= left ? comments : comments.slice(0, left);
    left -= taken.length;
    shown.push({ thread, comments: taken });
    if (taken.length < comments.length) return { shown, more: true };
  }
  return { shown, more: false };
}

const rowsOf = (threads: readonly ShownThread[]) =>
  threads.reduce((sum, { comments }) => sum + 1 + comments.length, 0);

/**
 * The rows a long list shows: its first `headRows` rows and its last
 * `tailRows` ones (the most recent activity, just above the composer), a
 * thread's header and each of its comments counting one row; `more` tells
 * whether rows between the two are left out.
 */
export function shownRows(
  threads: readonly Thread[],
  headRows: number,
  tailRows: number,
): { head: ShownThread[]; tail: ShownThread[]; more: boolean } {
  const { shown: head, more } = firstRows(threads, headRows);
  if (!more) return { head, tail: [], more: false };
  const tail: ShownThread[] = [];
  let left = tailRows;
  for (let i = threads.length - 1; i >= head.length && left > 0; i -= 1) {
    const thread = threads[i]!;
    left -= 1;
    const comments = commentsByDate(thread.comments);
    const taken = comments.length <= left ? comments : comments.slice(comments.length - left);
    left -= taken.length;
    tail.unshift({ thread, comments: taken });
  }
  const total = threads.reduce((sum, thread) => sum + 1 + (thread.comments?.length ?? 0), 0);
  return { head, tail, more: rowsOf(head) + rowsOf(tail) < total };
}

/** The text a comment shows: whole, or its first 200 characters when folded. */
export function foldedText(
  text: string,
  expanded: boolean,
): { text: string; folding: 'none' | 'folded' | 'expanded' } {
  if (text.length <= foldLength) return { text, folding: 'none' };
  if (expanded) return { text, folding: 'expanded' };
  return { text: text.slice(0, foldLength).trimEnd(), folding: 'folded' };
}
