import { useEffect, useState } from 'react';

/**
 * The clock of a scripted conversation: its rounds (each reset starts a new
 * one, and what a step of an earlier round still delivers is dropped), its
 * timers and its waits. Leaving the screen stops it: no timer fires and no
 * wait resolves after that.
 */
export interface ConversationRunner {
  /** The current round. */
  round(): number;
  /** Whether the screen is still shown and `ofRound` is still the current round. */
  isCurrent(ofRound: number): boolean;
  /** Starts a new round; the timers of the earlier ones are cancelled, unless kept. */
  nextRound(): number;
  /**
   * Runs `run` after `ms`, as long as its round is current then; with
   * `beyondRound` it runs even when a new round has begun meanwhile (but
   * never once the screen has gone).
   */
  later(ms: number, run: () => void, options?: { ofRound?: number; beyondRound?: boolean }): void;
  /** Resolves after `ms` while `ofRound` is current; never otherwise. */
  wait(ms: number, ofRound?: number): Promise<void>;
  /** The screen is shown (again). */
  start(): void;
  /** The screen has gone: every timer is cancelled. */
  stop(): void;
}

interface Timer {
  handle: ReturnType<typeof setTimeout>;
  beyondRound: boolean;
}

export function createConversationRunner(): ConversationRunner {
  let round = 0;
  // Shown from the start, so that work begun before the first effect counts.
  let shown = true;
  const timers = new Set<Timer>();

  const cancel = (which: (timer: Timer) => boolean) => {
    for (const timer of [...timers])
      if (which(timer)) {
        clearTimeout(timer.handle);
        timers.delete(timer);
      }
  };

  const runner: ConversationRunner = {
    round: () => round,
    isCurrent: (ofRound) => shown && round === ofRound,
    nextRound() {
      cancel((timer) => !timer.beyondRound);
      round += 1;
      return round;
    },
    later(ms, run, { ofRound = round, beyondRound = false } = {}) {
      if (!runner.isCurrent(ofRound)) return;
      const timer: Timer = {
        beyondRound,
        handle: setTimeout(() => {
          timers.delete(timer);
          if (shown && (beyondRound || round === ofRound)) run();
        }, ms),
      };
      timers.add(timer);
    },
    wait(ms, ofRound = round) {
      return new Promise<void>((resolve) => runner.later(ms, resolve, { ofRound }));
    },
    start() {
      shown = true;
    },
    stop() {
      shown = false;
      round += 1;
      cancel(() => true);
    },
  };
  return runner;
}

/** One runner for the component's whole life, running while it is mounted. */
export function useConversationRunner(): ConversationRunner {
  const [runner] = useState(createConversationRunner);
  useEffect(() => {
    runner.start();
    return () => runner.stop();
  }, [runner]);
  return runner;
}
