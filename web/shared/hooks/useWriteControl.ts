import { useCallback, useEffect, useRef, useState } from 'react';
import { useLocation, useNavigate, type NavigateOptions, type To } from 'react-router';
import {
  writeControlBusy,
  writeControlIdle,
  writeControlStep,
  type WriteControlEvent,
  type WriteControlState,
} from './writeControl';

export interface WriteControl {
  /** The control is disabled: its write, or the navigation it started, is under way. */
  busy: boolean;
  /**
   * Starts `write` when the control is free; a press while it is busy does
   * nothing. Answers whether the press was taken.
   */
  run: (write: () => Promise<unknown>) => Promise<boolean>;
}

export interface NavigatingWriteControl {
  busy: boolean;
  /** As `WriteControl.run`; `write` moves the router with the `navigate` it is handed. */
  run: (
    write: (navigate: (to: To, options?: NavigateOptions) => void) => Promise<unknown>,
  ) => Promise<boolean>;
}

function useWriteControlState(arrival: unknown) {
  // The ref answers a second press that comes before the first one's render.
  const current = useRef<WriteControlState>(writeControlIdle);
  const [busy, setBusy] = useState(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const step = useCallback((event: WriteControlEvent) => {
    const next = writeControlStep(current.current, event);
    current.current = next.state;
    if (mounted.current) setBusy(writeControlBusy(next.state));
    return next.accepted;
  }, []);

  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    step('arrived');
  }, [arrival, step]);

  const run = useCallback(
    async (write: () => Promise<unknown>) => {
      if (!step('press')) return false;
      try {
        await write();
      } catch {
        // The write reports its own failure; the control is free again.
      } finally {
        step('ended');
      }
      return true;
    },
    [step],
  );
  return { busy, step, run, mounted };
}

/** A control that starts a write and stays on its screen. */
export function useWriteControl(): WriteControl {
  const { busy, run } = useWriteControlState(undefined);
  return { busy, run };
}

/**
 * A control whose write may end by moving elsewhere: it stays disabled until
 * the router's location has changed, not only until the write has ended.
 * The move is dropped when the control's screen has gone meanwhile.
 */
export function useNavigatingWriteControl(): NavigatingWriteControl {
  const navigate = useNavigate();
  const { key } = useLocation();
  const { busy, step, run, mounted } = useWriteControlState(key);
  const runNavigating = useCallback<NavigatingWriteControl['run']>(
    (write) =>
      run(() =>
        write((to, options) => {
          // A user who went elsewhere while the write ran stays there.
          if (!mounted.current) return;
          step('navigate');
          void navigate(to, options);
        }),
      ),
    [mounted, navigate, run, step],
  );
  return { busy, run: runNavigating };
}
