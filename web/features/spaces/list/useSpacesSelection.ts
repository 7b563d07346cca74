import { useCallback, useState } from 'react';
import toast from 'react-hot-toast';
import { pinFocusSpaces, removeFocusSpaces, type FocusGoal } from '../../../data/focus/userMemory';
import { useAppDispatch } from '../../../data/hooks';
import { spaceThunks } from '../../../data/spaces/spaceThunks';
import { useWriteControl } from '../../../shared/hooks/useWriteControl';
import { deleteInTurn } from '../deleteInTurn';
import { isGoalFocus, spacesWord } from './spacesOrder';

/**
 * Select mode and the selected spaces. Select mode ends, and the selection
 * empties, whenever `scope` (what is listed) changes.
 */
export function useSpacesSelection(scope: string) {
  const [selectMode, setSelectMode] = useState(false);
  const [selectedIds, setSelectedIds] = useState<string[]>([]);
  const [selectionScope, setSelectionScope] = useState(scope);
  if (selectionScope !== scope) {
    setSelectionScope(scope);
    setSelectMode(false);
    setSelectedIds([]);
  }
  const toggleSelect = useCallback(
    (spaceId: string) =>
      setSelectedIds((ids) =>
        ids.includes(spaceId) ? ids.filter((id) => id !== spaceId) : [...ids, spaceId],
      ),
    [],
  );
  return {
    selectMode,
    start: () => setSelectMode(true),
    cancel: () => {
      setSelectMode(false);
      setSelectedIds([]);
    },
    selectedIds,
    setSelectedIds,
    toggleSelect,
  };
}

/** The "Pin to focus" menu: its anchor, its level, and pinning or unpinning the selection. */
export function useFocusPinning(
  selectedIds: readonly string[],
  activeFocusId: string | null,
  focusedGoal: FocusGoal | undefined,
  reloadGoals: () => Promise<unknown>,
) {
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const [level, setLevel] = useState<'add' | null>(null);
  const close = () => {
    setAnchor(null);
    setLevel(null);
  };

  /** Pins the selection to a goal or removes it from one, then reads the goals again. */
  const changeFocusSpaces = async (
    change: (ids: string[]) => Promise<unknown>,
    success: (count: string) => string,
    failure: string,
  ) => {
    const ids = [...selectedIds];
    if (ids.length === 0) return close();
    try {
      await change(ids);
      await reloadGoals();
      close();
      toast.success(success(`${ids.length} ${spacesWord(ids.length)}`));
    } catch {
      toast.error(failure);
    }
  };
  const pinToGoal = (goal: FocusGoal) =>
    changeFocusSpaces(
      (ids) => pinFocusSpaces(goal.id, ids),
      (count) => `Added ${count} to "${goal.payload?.shortName || 'focus'}"`,
      'Failed to add to focus',
    );
  const unpinFromFocus = async () => {
    if (!isGoalFocus(activeFocusId)) return;
    const name = focusedGoal?.payload?.shortName || 'this focus';
    await changeFocusSpaces(
      (ids) => removeFocusSpaces(activeFocusId, ids),
      (count) => `Removed ${count} from "${name}"`,
      'Failed to unpin from focus',
    );
  };
  return {
    anchor,
    open: setAnchor,
    close,
    level,
    setLevel,
    canUnpin: isGoalFocus(activeFocusId),
    pinToGoal: (goal: FocusGoal) => void pinToGoal(goal),
    unpinFromFocus: () => void unpinFromFocus(),
  };
}

export type FocusPinning = ReturnType<typeof useFocusPinning>;

/**
 * Deleting the selected spaces one after another after a confirmation; it
 * stops at the first failure, and the spaces not deleted stay selected.
 */
export function useBulkDelete(
  selectedIds: readonly string[],
  setSelectedIds: (change: (ids: string[]) => string[]) => void,
  forget: (ids: readonly string[]) => void,
) {
  const dispatch = useAppDispatch();
  const [isOpen, setIsOpen] = useState(false);
  // One deletion of the selection per press, until the last answer has come.
  const { busy: isDeleting, run } = useWriteControl();
  const bulkDelete = () =>
    run(async () => {
      const ids = [...selectedIds];
      if (ids.length === 0) return;
      const deleted = await deleteInTurn(ids, (spaceId) =>
        dispatch(spaceThunks.deleteSpace({ spaceId })).unwrap(),
      );
      if (deleted.length > 0) forget(deleted);
      if (deleted.length === ids.length) {
        setSelectedIds(() => []);
        setIsOpen(false);
        toast.success(`Deleted ${ids.length} ${spacesWord(ids.length)}`);
      } else {
        // The spaces deleted before the failure are gone; the rest stay selected.
        setSelectedIds((current) => current.filter((id) => !deleted.includes(id)));
        toast.error('Failed to delete some spaces');
      }
    });
  return {
    isOpen,
    open: () => setIsOpen(true),
    close: () => {
      if (!isDeleting) setIsOpen(false);
    },
    isDeleting,
    confirm: () => void bulkDelete(),
  };
}

export type BulkDelete = ReturnType<typeof useBulkDelete>;
