import { useEffect, useMemo, useRef, useState } from 'react';
import type { Thread } from '../../../data/threads/threadRecords';
import { shownRows, threadsByActivity } from './notesModel';

/** Rows (thread headers and comments) the list shows at first and adds each time its end comes near. */
export const notesRowStep = 60;

/** Rows of the most recent activity a long list always shows at its end. */
export const notesTailRows = 10;

/** How near (in pixels) the end of the shown rows may come before more are shown. */
const moreRowsMargin = 600;

/**
 * The threads of a resource in the order the list shows them, and which of
 * their rows are shown: long lists a step of rows at a time, more as the
 * marker between `head` and `tail` scrolls near the end of `content`. The
 * count starts afresh for each resource.
 */
export function useShownNoteRows(threads: Thread[], resourceId: string | undefined) {
  const content = useRef<HTMLDivElement | null>(null);
  const moreMarker = useRef<HTMLDivElement | null>(null);
  const [rowCount, setRowCount] = useState({ resourceId, rows: notesRowStep });
  const rows = rowCount.resourceId === resourceId ? rowCount.rows : notesRowStep;
  const sorted = useMemo(() => threadsByActivity(threads), [threads]);
  const { head, tail, more } = useMemo(
    () =>
      shownRows(
        sorted,
        typeof IntersectionObserver === 'undefined' ? Infinity : rows,
        notesTailRows,
      ),
    [sorted, rows],
  );
  const shown = useMemo(() => [...head, ...tail], [head, tail]);

  useEffect(() => {
    const marker = moreMarker.current;
    if (!more || !marker) return;
    // A fresh observer reports at once whether the marker is near, also
    // when the rows just added left it in view.
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting))
          setRowCount({ resourceId, rows: rows + notesRowStep });
      },
      { root: content.current, rootMargin: `0px 0px ${moreRowsMargin}px 0px` },
    );
    observer.observe(marker);
    return () => observer.disconnect();
  }, [more, rows, resourceId]);

  return { sorted, head, tail, more, shown, content, moreMarker };
}
