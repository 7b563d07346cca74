import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createConversationRunner } from './conversationRunner';

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('the conversation runner', () => {
  it('drops the timers of an earlier round, but keeps those meant to outlive it', () => {
    const runner = createConversationRunner();
    const ran: string[] = [];
    runner.later(100, () => ran.push('round'));
    runner.later(100, () => ran.push('kept'), { beyondRound: true });
    runner.nextRound();
    runner.later(100, () => ran.push('new round'));
    vi.advanceTimersByTime(100);
    expect(ran).toEqual(['kept', 'new round']);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('schedules nothing for a round that is over', () => {
    const runner = createConversationRunner();
    const old = runner.round();
    runner.nextRound();
    const run = vi.fn();
    runner.later(0, run, { ofRound: old });
    vi.advanceTimersByTime(10);
    expect(run).not.toHaveBeenCalled();
    expect(runner.isCurrent(old)).toBe(false);
  });

  it('once stopped, cancels every timer and never resolves a wait', async () => {
    const runner = createConversationRunner();
    const resolved = vi.fn();
    void runner.wait(50).then(resolved);
    runner.later(50, resolved, { beyondRound: true });
    runner.stop();
    expect(vi.getTimerCount()).toBe(0);
    await vi.advanceTimersByTimeAsync(100);
    expect(resolved).not.toHaveBeenCalled();
    expect(runner.isCurrent(runner.round())).toBe(false);
  });
});
