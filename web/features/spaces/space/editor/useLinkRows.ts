import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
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
      const controller = new AbortController();
      const timer = setTimeout(() => {
        void probeLinkReachable(address, controller.signal).then((reachable) => {
          if (controller.signal.aborted || pending.get(id)?.controller !== controller) return;
          pending.delete(id);
          answers.current.set(id, { address, reachable });
          setRows((current) =>
            current.map((row) =>
              row.id === id && probeAddress(row.url) === address && row.status.isChecking
                ? { ...row, status: { isValid: true, isChecking: false, isAccessible: reachable } }
                : row,
            ),
          );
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

/**
 * The editor's ordered rows of links, validated as they change (with the
 * duplicate `marker`) and probed as they rest. The rows follow the space
 * record, unless the user has edited them since it was last loaded: a saved
 * title must not take the unsaved links along.
 */
export function useLinkRows(userSpace: Space) {
  const resources = userSpace.resources ?? [];
  const [rows, setRows] = useState<LinkRow[]>(() => rowsOfSpace(resources));
  const [marker, setMarker] = useState<DuplicateMarker | null>(null);
  const [dragged, setDragged] = useState<number | null>(null);
  const answers = useRef<ProbeAnswers>(new Map());
  useLinkProbes(rows, setRows, answers);

  /** Replaces the rows and validates them: every row, or only those not valid yet. */
  const apply = (validated: { rows: LinkRow[]; marker: DuplicateMarker | null }) => {
    setRows(validated.rows);
    setMarker(validated.marker);
  };
  const update = (next: LinkRow[], which: 'all' | 'invalid', from = marker) =>
    apply(validateRows(next, from, which, answers.current));

  const [followedSpace, setFollowedSpace] = useState(userSpace);
  const [validatedOnce, setValidatedOnce] = useState(false);
  if (followedSpace !== userSpace) {
    setFollowedSpace(userSpace);
    const edited = rowsDiffer(rows, followedSpace.resources ?? []);
    // Fresh rows have no probe answers yet.
    if (resources.length > 0 && !edited)
      apply(validateRows(rowsOfSpace(resources), marker, 'invalid', noAnswers));
  } else if (!validatedOnce) {
    setValidatedOnce(true);
    if (rows.length > 0) apply(validateRows(rows, marker, 'invalid', noAnswers));
  }

  const changeRow = (index: number, change: Partial<Pick<LinkRow, 'url' | 'title'>>) => {
    const next = rows.map((row, at) => (at === index ? { ...row, ...change } : row));
    if (change.url !== undefined) update(next, 'all');
    else setRows(next);
  };

  /** A blank row on top. */
  const addRow = () => update([newRow(), ...rows], 'invalid');

  const removeRow = (index: number) => {
    update(
      rows.filter((_, at) => at !== index),
      'invalid',
      null,
    );
  };

  const moveRow = (from: number, to: number) => {
    if (from === to || to < 0 || to >= rows.length) return;
    const next = [...rows];
    const [moved] = next.splice(from, 1);
    next.splice(to, 0, moved!);
    setRows(next);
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
