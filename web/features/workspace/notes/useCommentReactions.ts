import { useEffect, useRef, useState } from 'react';
import { useAppDispatch, useAppSelector } from '../../../data/hooks';
import type { Thread } from '../../../data/threads/threadRecords';
import { threadThunks } from '../../../data/threads/threadThunks';
import type { ShownThread } from './notesModel';

/** Reaction requests the panel keeps in flight at most. */
export const reactionRequestsAtOnce = 4;

type ReactionRequest = ReturnType<ReturnType<typeof threadThunks.getReactions>>;

/**
 * Asks for the reactions of the shown comments. Each comment is asked once,
 * until its list leaves the store (deleted, or all cleared) or its request
 * failed; a few requests run at a time, and the ones still running when the
 * panel closes are given up.
 */
export function useCommentReactions(threads: Thread[], shown: ShownThread[]) {
  const dispatch = useAppDispatch();
  const reactions = useAppSelector((state) => state.threads.reactions);
  const reactionsAsked = useRef(new Set<string>());
  const reactionRequests = useRef(new Map<string, ReactionRequest>());
  const [reactionAnswers, setReactionAnswers] = useState(0);

  useEffect(() => {
    const requests = reactionRequests.current;
    return () => {
      for (const request of requests.values()) request.abort();
      requests.clear();
    };
  }, []);

  useEffect(() => {
    const loadedIds = new Set<string>();
    for (const thread of threads)
      for (const comment of thread.comments ?? []) if (comment.id) loadedIds.add(comment.id);
    for (const id of reactionsAsked.current)
      if (!loadedIds.has(id) && !(id in reactions) && !reactionRequests.current.has(id))
        reactionsAsked.current.delete(id);
    const requests = reactionRequests.current;
    for (const { comments } of shown) {
      for (const { id } of comments) {
        if (requests.size >= reactionRequestsAtOnce) return;
        if (!id || id in reactions || reactionsAsked.current.has(id)) continue;
        reactionsAsked.current.add(id);
        const request = dispatch(threadThunks.getReactions({ commentId: id }));
        requests.set(id, request);
        void request.then((result) => {
          if (requests.get(id) !== request) return;
          requests.delete(id);
          if (threadThunks.getReactions.rejected.match(result)) {
            reactionsAsked.current.delete(id);
            if (result.meta.aborted) return;
          }
          setReactionAnswers((count) => count + 1);
        });
      }
    }
  }, [threads, shown, reactions, reactionAnswers, dispatch]);
}
