import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import toast from 'react-hot-toast';
import { userMemoryApi, type FocusGoal } from '../../../../data/focus/userMemory';
import { useWriteControl } from '../../../../shared/hooks/useWriteControl';

export const maxGoals = 20;

const time = (goal: FocusGoal) => {
  const at = goal.createdAt ? Date.parse(goal.createdAt) : NaN;
  return Number.isNaN(at) ? 0 : at;
};

/** A copy of the goals, newest first. */
export function newestFirst(goals: readonly FocusGoal[]): FocusGoal[] {
  return [...goals].sort((a, b) => time(b) - time(a));
}

/**
 * The focus page's goals: loaded when the page mounts, the selected one
 * (the active goal until the user picks another), and the calls that create,
 * switch to and remove goals. Answers that arrive after unmount change nothing.
 */
export function useFocusGoals(onCreated?: (goal: FocusGoal) => void) {
  const [goals, setGoals] = useState<FocusGoal[]>([]);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const creation = useWriteControl();
  const live = useRef(true);
  // Goals removed on this visit, so that a goal list answered later cannot bring them back.
  const removed = useRef(new Set<string>());
  // Nothing selected: the first active goal, when there is one.
  const shownSelection = selectedId ?? goals.find((goal) => goal.isActive === true)?.id ?? null;
  const latest = useRef({ goals, selectedId: null as string | null, onCreated });
  useLayoutEffect(() => {
    latest.current = { goals, selectedId: shownSelection, onCreated };
  });

  useEffect(() => {
    live.current = true;
    userMemoryApi.getUserMemories('goal').then(
      (loaded) =>
        live.current &&
        // Goals created while the list was on its way are kept beside it.
        setGoals((current) => {
          const known = new Set(loaded.map((g) => g.id));
          const kept = loaded.filter((g) => !removed.current.has(g.id));
          return newestFirst([...kept, ...current.filter((g) => !known.has(g.id))]);
        }),
      () => undefined,
    );
    return () => {
      live.current = false;
    };
  }, []);

  // One goal per press: a second press while one is being understood adds nothing.
  const { run: runCreation } = creation;
  const create = useCallback(
    (goalText: string) =>
      runCreation(async () => {
        if (latest.current.goals.length >= maxGoals) {
          toast.error("That's 20 goals already — remove one to make room.");
          return;
        }
        try {
          const goal = await userMemoryApi.createGoal(goalText);
          if (!live.current) return;
          setGoals((current) => newestFirst([goal, ...current.filter((g) => g.id !== goal.id)]));
          setSelectedId(goal.id);
          toast.success(`Goal set: ${goal.payload?.shortName ?? ''}`);
          latest.current.onCreated?.(goal);
        } catch {
          if (live.current) toast.error("Couldn't interpret goal — try again");
        }
      }).then(() => undefined),
    [runCreation],
  );

  const select = useCallback(async (goalId: string) => {
    if (goalId === latest.current.selectedId) return;
    try {
      const active = await userMemoryApi.activateGoal(goalId);
      if (!live.current) return;
      setGoals((current) => current.map((g) => ({ ...g, isActive: g.id === active.id })));
      setSelectedId(active.id);
    } catch {
      if (live.current) toast.error("Couldn't switch goal");
    }
  }, []);

  const remove = useCallback(async (goalId: string) => {
    try {
      await userMemoryApi.deleteUserMemory(goalId);
      if (!live.current) return;
      removed.current.add(goalId);
      const rest = latest.current.goals.filter((g) => g.id !== goalId);
      setGoals(rest);
      if (latest.current.selectedId === goalId) setSelectedId(rest[0]?.id ?? null);
    } catch {
      if (live.current) toast.error("Couldn't remove goal");
    }
  }, []);

  return {
    goals,
    selectedId: shownSelection,
    creating: creation.busy,
    create,
    select,
    remove,
  };
}
