import { useState } from 'react';
import { useLoadLimit } from './loadLimit';

/**
 * The tries of a load the pane may give up on: each try is loaded afresh
 * (the caller keys its content by `tries`), and `retry`, the failure panel's
 * "Try again", starts the next one and tells `onLoading` so the loading text
 * comes back.
 */
export function useTries(onLoading: () => void) {
  const [tries, setTries] = useState(0);
  const retry = () => {
    setTries((count) => count + 1);
    onLoading();
  };
  return { tries, retry };
}

/**
 * A load under the load limit that may be tried again: each try of `key`
 * waits afresh, and one that has not settled within the limit is given up
 * (`onGaveUp` is told once per try given up). `settled` is asked about the
 * current try, as a load that has come may count only for its own try.
 */
export function useRetriedLoad(
  key: string,
  settled: (tries: number) => boolean,
  onGaveUp: () => void,
  onLoading: () => void,
) {
  const { tries, retry } = useTries(onLoading);
  const gaveUp = useLoadLimit(`${tries} ${key}`, settled(tries), onGaveUp);
  return { tries, gaveUp, retry };
}
