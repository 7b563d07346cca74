import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogTitle from '@mui/material/DialogTitle';
import { chatWidgetId } from '../../app/settings';
import { chatWidgetReady, loadChatWidget, openChatWithMessage } from '../../app/support/chatWidget';

interface ProductDemoDialogProps {
  open: boolean;
  onClose: () => void;
}

/**
 * "Book a call": closes the dialog, then opens the support chat with the
 * message "book call", loading the widget first when it is not loaded yet.
 */
export function bookCall(onClose: () => void): void {
  onClose();
  setTimeout(() => {
    if (!chatWidgetReady()) {
      loadChatWidget(chatWidgetId);
      setTimeout(() => openChatWithMessage('book call'), 1000);
    } else {
      openChatWithMessage('book call');
    }
  }, 100);
}

/** The product demo dialog; its framed video comes with the plans screens. */
export function ProductDemoDialog({ open, onClose }: ProductDemoDialogProps) {
  return (
    <Dialog
      open={open}
      onClose={onClose}
      maxWidth={false}
      className="product-demo-dialog"
      slotProps={{
        paper: {
          sx: { background: '#2A2438', borderRadius: '16px', maxWidth: '90vw', maxHeight: '90vh' },
        },
      }}
    >
      <DialogTitle>Product Demo</DialogTitle>
      <DialogActions>
        <Button onClick={() => bookCall(onClose)}>Book a call</Button>
        <Button onClick={onClose}>Close</Button>
      </DialogActions>
    </Dialog>
  );
}
