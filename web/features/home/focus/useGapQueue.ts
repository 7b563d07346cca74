import { useEffect, useMemo, useState } from 'react';
import { answerText } from '../../../data/api/failures';
import { gapQueueApi, type GapQueue } from '../../../data/focus/gapQueue';

export const queueFailureText = "Couldn't load recommendations.";

export interface GapQueueState {
  queue: GapQueue | null;
  loading: boolean;
  error: string | null;
}

interface Settled {
  load: object | null;
  /** The goal the settled load asked for. */
  goalId: string | null;
  queue: GapQueue | null;
  error: string | null;
}

const nothingSettled: Settled = { load: null, goalId: null, queue: null, error: null };

/**
 * The "What to learn next" queue of the selected goal, loaded again whenever
 * the goal (or `reloads`) changes. Only the load of the current goal may
 * change the state: an answer for a goal the user has left is dropped.
 * While a load runs, the error is cleared and the last queue stays only when
 * it is the same goal's: another goal's queue (its figures, its rows) never
 * shows under the goal now selected.
 */
export function useGapQueue(goalId: string | null, reloads: number): GapQueueState {
  // One token per load; the answer settles only the load it belongs to.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const load = useMemo(() => (goalId ? {} : null), [goalId, reloads]);
  const [settled, setSettled] = useState<Settled>(nothingSettled);

  useEffect(() => {
    if (!goalId || !load) return;
    let current = true;
    gapQueueApi.getGapQueue(goalId).then(
      (queue) => current && setSettled({ load, goalId, queue: queue ?? null, error: null }),
      (failure: unknown) =>
        current &&
        setSettled({
          load,
          goalId,
          queue: null,
          error: answerText(failure, 'error') ?? queueFailureText,
        }),
    );
    return () => {
      current = false;
    };
  }, [goalId, load]);

  // Without a goal the last queue and its error are forgotten, so that the
  // next goal never shows them while its own load runs.
  if (!load) {
    if (settled.queue || settled.error) setSettled(nothingSettled);
    return { queue: null, loading: false, error: null };
  }
  const loading = settled.load !== load;
  const queue = settled.goalId === goalId ? settled.queue : null;
  return { queue, loading, error: loading ? null : settled.error };
}
