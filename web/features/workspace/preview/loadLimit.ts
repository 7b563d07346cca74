import { useEffect, useRef, useState } from 'react';

/**
 * How long a framed page or a video may take to load before the pane gives
 * up on it and says so; the PDF preview waits as long for its file.
 */
export const previewLoadLimitMs = 15_000;

/**
 * How long a PDF may go without an answer, or without a new byte of its
 * file, before the pane gives up on it. A slow file that keeps arriving is
 * waited for however long it takes.
 */
export const pdfStallLimitMs = 15_000;

/**
 * Whether the pane has given up on `attempt`: it has not settled (loaded,
 * or failed in its own way) within the load limit. Each new attempt waits
 * afresh; `onGaveUp` is told once per attempt given up.
 */
export function useLoadLimit(attempt: string, settled: boolean, onGaveUp: () => void): boolean {
  const [gaveUpOn, setGaveUpOn] = useState<string | null>(null);
  const latest = useRef(onGaveUp);
  useEffect(() => {
    latest.current = onGaveUp;
  });
  useEffect(() => {
    if (settled) return;
    const timer = setTimeout(() => {
      setGaveUpOn(attempt);
      latest.current();
    }, previewLoadLimitMs);
    return () => clearTimeout(timer);
  }, [attempt, settled]);
  return gaveUpOn === attempt && !settled;
}
