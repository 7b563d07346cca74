import { act, fireEvent, render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { SplitLayout } from './SplitLayout';

function renderLayout() {
  const onLeftWidthChange = vi.fn();
  const view = render(
    <SplitLayout
      leftWidth={400}
      onLeftWidthChange={onLeftWidthChange}
      leftPanel={<iframe title="Framed page" />}
      centerPanel={<p>centre</p>}
    />,
  );
  const root = view.container.querySelector('.split-layout')!;
  const bar = view.container.querySelector('.split-bar')!;
  return { root, bar, onLeftWidthChange };
}

describe('a drag of the split bar', () => {
  it('lets frames take no pointer input while it lasts, and ends on a release anywhere', () => {
    const { root, bar, onLeftWidthChange } = renderLayout();
    expect(root.classList.contains('split-layout-dragging')).toBe(false);
    fireEvent.mouseDown(bar, { clientX: 400, button: 0 });
    expect(root.classList.contains('split-layout-dragging')).toBe(true);
    fireEvent.mouseMove(document, { clientX: 520, buttons: 1 });
    expect(onLeftWidthChange).toHaveBeenLastCalledWith(520);
    act(() => {
      document.body.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, clientX: 530 }));
    });
    expect(root.classList.contains('split-layout-dragging')).toBe(false);
    fireEvent.mouseMove(document, { clientX: 700, buttons: 0 });
    expect(onLeftWidthChange).toHaveBeenCalledTimes(1);
  });

  it('a move with no button held ends a drag whose release the page did not see', () => {
    const { root, bar, onLeftWidthChange } = renderLayout();
    fireEvent.mouseDown(bar, { clientX: 400, button: 0 });
    fireEvent.mouseMove(document, { clientX: 480, buttons: 1 });
    fireEvent.mouseMove(document, { clientX: 640, buttons: 0 });
    fireEvent.mouseMove(document, { clientX: 700, buttons: 0 });
    expect(onLeftWidthChange.mock.calls).toEqual([[480]]);
    expect(root.classList.contains('split-layout-dragging')).toBe(false);
  });
});
