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
  if (!isOpen) return null;

  const confirm = () => {
    try {
      void onConfirm();
    } finally {
      onClose();
    }
  };

  return (
    <div className="confirmation-overlay" onClick={onClose}>
      <div className="confirmation-content" onClick={(event) => event.stopPropagation()}>
        <div className="confirmation-header">
          <h3>{title}</h3>
        </div>
        <div className="confirmation-body">
          <p>{message}</p>
        </div>
        <div className="confirmation-footer">
          <button type="button" className="confirmation-button secondary" onClick={onClose}>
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
