import Dialog from '@mui/material/Dialog';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';

interface DiscountDialogProps {
  open: boolean;
  onClose: () => void;
}

/** The first-time offer dialog; its offer and code come with the plans screens. */
export function DiscountDialog({ open, onClose }: DiscountDialogProps) {
  return (
    <Dialog
      open={open}
      onClose={onClose}
      maxWidth="sm"
      className="discount-dialog"
      slotProps={{ paper: { sx: { background: '#2A2438', borderRadius: '16px' } } }}
    >
      <DialogTitle>Special Discount</DialogTitle>
      <DialogContent>50% OFF</DialogContent>
    </Dialog>
  );
}
