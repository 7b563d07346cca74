import { renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { useBugReportShortcut } from './useBugReportShortcut';

function press(init: KeyboardEventInit, target: EventTarget = window) {
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
}

describe('Ctrl+B', () => {
  it('opens the bug report in place of the browser action, also from a text field', () => {
    const open = vi.fn();
    renderHook(() => useBugReportShortcut(open));
    const field = document.body.appendChild(document.createElement('textarea'));

    const event = press({ key: 'b', ctrlKey: true }, field);

    expect(open).toHaveBeenCalledTimes(1);
    expect(event.defaultPrevented).toBe(true);
    field.remove();
  });

  it.each([
    ['Ctrl+Shift+B', { key: 'B', ctrlKey: true, shiftKey: true }],
    ['Ctrl+B with Caps Lock', { key: 'B', ctrlKey: true }],
    ['Command+B', { key: 'b', metaKey: true }],
    ['a plain b', { key: 'b' }],
    ['Ctrl+N', { key: 'n', ctrlKey: true }],
  ])('leaves %s alone', (_, init) => {
    const open = vi.fn();
    renderHook(() => useBugReportShortcut(open));
    const event = press(init);
    expect(open).not.toHaveBeenCalled();
    expect(event.defaultPrevented).toBe(false);
  });

  it('stops listening when unmounted', () => {
    const open = vi.fn();
    const { unmount } = renderHook(() => useBugReportShortcut(open));
    unmount();
    press({ key: 'b', ctrlKey: true });
    expect(open).not.toHaveBeenCalled();
  });
});
