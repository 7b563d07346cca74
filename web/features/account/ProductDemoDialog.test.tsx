import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  chatWidgetReady,
  loadChatWidget,
  openChatWithMessage,
} from '../../shared/support/chatWidget';
import { bookCall } from './ProductDemoDialog';

vi.mock('../../shared/support/chatWidget', () => ({
  chatWidgetReady: vi.fn(),
  loadChatWidget: vi.fn(),
  openChatWithMessage: vi.fn(),
}));

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('"Book a call"', () => {
  it('closes at once and opens the chat 100 ms later when the widget is loaded', () => {
    vi.mocked(chatWidgetReady).mockReturnValue(true);
    const onClose = vi.fn();
    bookCall(onClose);
    expect(onClose).toHaveBeenCalled();
    vi.advanceTimersByTime(99);
    expect(openChatWithMessage).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(openChatWithMessage).toHaveBeenCalledWith('book call');
    expect(loadChatWidget).not.toHaveBeenCalled();
  });

  it('loads the widget first and opens the chat a second after the load request', () => {
    vi.mocked(chatWidgetReady).mockReturnValue(false);
    bookCall(vi.fn());
    vi.advanceTimersByTime(100);
    expect(loadChatWidget).toHaveBeenCalledWith('k4rwe7-qz3np');
    vi.advanceTimersByTime(999);
    expect(openChatWithMessage).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(openChatWithMessage).toHaveBeenCalledWith('book call');
  });
});
