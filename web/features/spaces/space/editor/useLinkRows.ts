import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import type { Space } from '../../../../data/records';
import {
  newRow,
  probeAddress,
  probeLinkReachable,
  rowsDiffer,
  rowsOfSpace,
  validateRows,
  type DuplicateMarker,
  type LinkRow,
} from './linkRows';

/** How long a row's URL must stay unchanged before its probe is sent. */
const probeDelayMs = 500;

interface PendingProbe {
  address: string;
  timer: ReturnType<typeof setTimeout>;
  controller: AbortController;
}

type ProbeAnswers = Map<string, { address: string; reachable: boolean }>;
const noAnswers: ProbeAnswers = new Map();

/** The rows with the probe's answer on the row it was sent for, if that row still checks its address. */
function withAnswer(
  rows: LinkRow[],
  id: string,
  { address, reachable }: { address: string; reachable: boolean },
): LinkRow[] {
  return rows.map((row) =>
    row.id === id && probeAddress(row.url) === address && row.status.isChecking
      ? { ...row, status: { isValid: true, isChecking: false, isAccessible: reachable } }
      : row,
  );
}

/**
 * Probes follow the rows: one per row still checking, sent after the row's
 * URL has rested; a changed or removed row cancels its own. An answer goes
 * to the row it was sent for, wherever that row has moved, and into `answers`.
 */
function useLinkProbes(
  rows: LinkRow[],
  setRows: (change: (current: LinkRow[]) => LinkRow[]) => void,
  answers: { current: ProbeAnswers },
) {
  const probes = useRef(new Map<string, PendingProbe>());

  useEffect(() => {
    const pending = probes.current;
    const checking = new Map(
      rows.filter((row) => row.status.isChecking).map((row) => [row.id, probeAddress(row.url)]),
    );
    for (const [id, probe] of pending) {
      if (checking.get(id) !== probe.address) {
        clearTimeout(probe.timer);
        probe.controller.abort();
        pending.delete(id);
      }
    }
    for (const [id, address] of checking) {
      if (!address || pending.has(id)) continue;
      // An address this row has an answer for is not asked again.
      const answered = answers.current.get(id);
      if (answered?.address === address) {
        setRows((current) => withAnswer(current, id, answered));
        continue;
      }
      const controller = new AbortController();
      const timer = setTimeout(() => {
        void probeLinkReachable(address, controller.signal).then((reachable) => {
          if (controller.signal.aborted || pending.get(id)?.controller !== controller) return;
          pending.delete(id);
          answers.current.set(id, { address, reachable });
          setRows((current) => withAnswer(current, id, { address, reachable }));
        });
      }, probeDelayMs);
      pending.set(id, { address, timer, controller });
    }
  }, [rows, setRows, answers]);

  useEffect(() => {
    const pending = probes.current;
    return () => {
      for (const probe of pending.values()) {
        clearTimeout(probe.timer);
        probe.controller.abort();
      }
      pending.clear();
    };
  }, []);
}

interface RowsState {
  rows: LinkRow[];
  marker: DuplicateMarker | null;
}

/**
 * The editor's ordered rows of links, validated as they change (with the
 * duplicate `marker`) and probed as they rest. The rows follow the space
 * record, unless the user has edited them since it was last loaded: a saved
 * title must not take the unsaved links along.
 *
 * Every change is made on the rows as they stand when it is applied, not as
 * they were last drawn: a probe's answer may have come in between, and it
 * must not be undone (the row would be probed again).
 */
export function useLinkRows(userSpace: Space) {
  const resources = userSpace.resources ?? [];
  const [state, setState] = useState<RowsState>(() => ({
    rows: rowsOfSpace(resources),
    marker: null,
  }));
  const { rows, marker } = state;
  const [dragged, setDragged] = useState<number | null>(null);
  const answers = useRef<ProbeAnswers>(new Map());
  const setRows = useCallback(
    (change: (current: LinkRow[]) => LinkRow[]) =>
      setState((current) => ({ ...current, rows: change(current.rows) })),
    [],
  );
  useLinkProbes(rows, setRows, answers);

  /** Changes the rows and validates them: every row, or only those not valid yet. */
  const update = (
    change: (current: LinkRow[]) => LinkRow[],
    which: 'all' | 'invalid',
    marking: 'keep marker' | 'clear marker' = 'keep marker',
  ) =>
    setState((current) =>
      validateRows(
        change(current.rows),
        marking === 'keep marker' ? current.marker : null,
        which,
        answers.current,
      ),
    );

  const [followedSpace, setFollowedSpace] = useState(userSpace);
  const [validatedOnce, setValidatedOnce] = useState(false);
  if (followedSpace !== userSpace) {
    setFollowedSpace(userSpace);
    const edited = rowsDiffer(rows, followedSpace.resources ?? []);
    // Fresh rows have no probe answers yet; a record that lists the links the
    // rows show already keeps the rows, and their answers, as they are.
    if (resources.length > 0 && !edited && rowsDiffer(rows, resources))
      setState(validateRows(rowsOfSpace(resources), marker, 'invalid', noAnswers));
  } else if (!validatedOnce) {
    setValidatedOnce(true);
    if (rows.length > 0) setState(validateRows(rows, marker, 'invalid', noAnswers));
  }

  /** The row drawn at `index`, followed by its id wherever it stands now. */
  const idAt = (index: number) => rows[index]?.id;

  const changeRow = (index: number, change: Partial<Pick<LinkRow, 'url' | 'title'>>) => {
    const id = idAt(index);
    const changed = (current: LinkRow[]) =>
      current.map((row) => (row.id === id ? { ...row, ...change } : row));
    if (change.url !== undefined) update(changed, 'all');
    else setRows(changed);
  };

  /** A blank row on top. */
  const addRow = () => {
    const row = newRow();
    update((current) => [row, ...current], 'invalid');
  };

  const removeRow = (index: number) => {
    const id = idAt(index);
    update((current) => current.filter((row) => row.id !== id), 'invalid', 'clear marker');
  };

  const moveRow = (from: number, to: number) => {
    if (from === to || to < 0 || to >= rows.length) return;
    const id = idAt(from);
    setRows((current) => {
      const at = current.findIndex((row) => row.id === id);
      if (at < 0 || to >= current.length) return current;
      const next = [...current];
      const [moved] = next.splice(at, 1);
      next.splice(to, 0, moved!);
      return next;
    });
  };

  /** Arrow up and down on a row's handle move the row. */
  const onHandleKey = (index: number) => (event: KeyboardEvent) => {
    if (event.key === 'ArrowUp') moveRow(index, index - 1);
    else if (event.key === 'ArrowDown') moveRow(index, index + 1);
    else return;
    event.preventDefault();
  };

  /** The dragged row passes over the row at `index`. */
  const dragOver = (index: number) => {
    if (dragged !== null && dragged !== index) {
      moveRow(dragged, index);
      setDragged(index);
    }
  };

  return {
    rows,
    marker,
    dragged,
    setDragged,
    changeRow,
    addRow,
    removeRow,
    onHandleKey,
    dragOver,
  };
}
