import { useEffect, useId, useRef, type KeyboardEvent } from 'react';
import './ConfirmationDialog.css';

export type ConfirmationType = 'default' | 'danger' | 'warning';

interface ConfirmationDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onConfirm: () => unknown;
  title: string;
  message: string;
  confirmText?: string;
  cancelText?: string;
  type?: ConfirmationType;
}

/**
 * The shared question before a destructive or costly action. Confirming
 * starts the action and closes at once; the caller reports the outcome.
 */
export function ConfirmationDialog({
  isOpen,
  onClose,
  onConfirm,
  title,
  message,
  confirmText = 'Confirm',
  cancelText = 'Cancel',
  type = 'default',
}: ConfirmationDialogProps) {
  const titleId = useId();
  const messageId = useId();
  const cancelButton = useRef<HTMLButtonElement>(null);

  // On open the focus goes into the dialog, on its least harmful choice, so
  // assistive technology announces the dialog by its title; on close it
  // goes back where it was.
  useEffect(() => {
    if (!isOpen) return;
    const before = document.activeElement;
    cancelButton.current?.focus();
    return () => {
      if (before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, [isOpen]);

  if (!isOpen) return null;

  // Tab and Shift+Tab go round the dialog's two buttons instead of leaving it.
  const keepFocusInside = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'Tab') return;
    const buttons = Array.from(event.currentTarget.querySelectorAll('button'));
    const first = buttons[0];
    const last = buttons[buttons.length - 1];
    if (!first || !last) return;
    if (event.shiftKey && document.activeElement === first) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  };

  const confirm = () => {
    try {
      void onConfirm();
    } finally {
      onClose();
    }
  };

  return (
    <div className="confirmation-overlay" onClick={onClose}>
      <div
        className="confirmation-content"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={messageId}
        onClick={(event) => event.stopPropagation()}
        onKeyDown={keepFocusInside}
      >
        <div className="confirmation-header">
          <h3 id={titleId}>{title}</h3>
        </div>
        <div className="confirmation-body">
          <p id={messageId}>{message}</p>
        </div>
        <div className="confirmation-footer">
          <button
            ref={cancelButton}
            type="button"
            className="confirmation-button secondary"
            onClick={onClose}
          >
            {cancelText}
          </button>
          <button type="button" className={`confirmation-button ${type}`} onClick={confirm}>
            {confirmText}
          </button>
        </div>
      </div>
    </div>
  );
}
