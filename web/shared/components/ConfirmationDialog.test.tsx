import { fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { ConfirmationDialog } from './ConfirmationDialog';

function renderDialog(props: Partial<Parameters<typeof ConfirmationDialog>[0]> = {}) {
  const onClose = vi.fn();
  const onConfirm = vi.fn();
  const view = render(
    <ConfirmationDialog
      isOpen
      onClose={onClose}
      onConfirm={onConfirm}
      title="Delete Space?"
      message="This cannot be undone."
      {...props}
    />,
  );
  return { onClose, onConfirm, view };
}

describe('ConfirmationDialog', () => {
  it('renders nothing while closed', () => {
    const { view } = renderDialog({ isOpen: false });
    expect(view.container).toBeEmptyDOMElement();
  });

  it('shows the title, the message and the default labels, cancel first', () => {
    renderDialog();
    expect(screen.getByRole('heading', { level: 3, name: 'Delete Space?' })).toBeInTheDocument();
    expect(screen.getByText('This cannot be undone.')).toBeInTheDocument();
    expect(
      screen.getAllByRole('button').map((button) => [button.textContent, button.className]),
    ).toEqual([
      ['Cancel', 'confirmation-button secondary'],
      ['Confirm', 'confirmation-button default'],
    ]);
  });

  it('closes on a click around the panel but not on one inside it', async () => {
    const user = userEvent.setup();
    const { onClose, view } = renderDialog();
    await user.click(screen.getByText('This cannot be undone.'));
    expect(onClose).not.toHaveBeenCalled();
    await user.click(view.container.querySelector('.confirmation-overlay')!);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('confirms once and closes at once, without waiting for the action', async () => {
    const user = userEvent.setup();
    const { onClose, onConfirm } = renderDialog({ type: 'danger', confirmText: 'Delete' });
    onConfirm.mockReturnValue(new Promise(() => undefined));
    await user.click(screen.getByRole('button', { name: 'Delete' }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onConfirm.mock.invocationCallOrder[0]).toBeLessThan(
      onClose.mock.invocationCallOrder[0]!,
    );
    expect(screen.getByRole('button', { name: 'Delete' })).toHaveClass(
      'confirmation-button',
      'danger',
    );
  });

  it('closes even when the action throws', () => {
    const { onClose, onConfirm } = renderDialog();
    onConfirm.mockImplementation(() => {
      throw new Error('delete failed');
    });
    const swallow = (event: ErrorEvent) => event.preventDefault();
    window.addEventListener('error', swallow);
    try {
      fireEvent.click(screen.getByRole('button', { name: 'Confirm' }));
    } finally {
      window.removeEventListener('error', swallow);
    }
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('cancels without confirming, and ignores Escape', async () => {
    const user = userEvent.setup();
    const { onClose, onConfirm } = renderDialog({ cancelText: 'Close' });
    await user.keyboard('{Escape}');
    expect(onClose).not.toHaveBeenCalled();
    await user.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onConfirm).not.toHaveBeenCalled();
  });

  it('is announced as a dialog named by its title, with the focus inside it', () => {
    const opener = document.createElement('button');
    document.body.append(opener);
    opener.focus();
    const onClose = vi.fn();
    const props = { onClose, onConfirm: vi.fn(), title: 'Cancel Subscription', message: 'Sure?' };
    const view = render(<ConfirmationDialog isOpen {...props} />);
    const dialog = screen.getByRole('dialog', { name: 'Cancel Subscription' });
    expect(dialog).toHaveAccessibleDescription('Sure?');
    expect(dialog).toHaveAttribute('aria-modal', 'true');
    expect(dialog).toContainElement(document.activeElement as HTMLElement);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Cancel' }));
    view.rerender(<ConfirmationDialog isOpen={false} {...props} />);
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });

  it('keeps Tab and Shift+Tab on its own buttons', async () => {
    const user = userEvent.setup();
    renderDialog();
    const [cancel, confirm] = screen.getAllByRole('button');
    expect(cancel).toHaveFocus();
    await user.tab();
    expect(confirm).toHaveFocus();
    await user.tab();
    expect(cancel).toHaveFocus();
    await user.tab({ shift: true });
    expect(confirm).toHaveFocus();
  });
});
