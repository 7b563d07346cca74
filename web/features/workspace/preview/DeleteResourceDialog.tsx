import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogContentText from '@mui/material/DialogContentText';
import DialogTitle from '@mui/material/DialogTitle';

export interface DeleteResourceDialogProps {
  open: boolean;
  /** "Cancel", the backdrop or Escape. */
  onCancel: () => void;
  onConfirm: () => void;
}

/** The question before a resource of the directory is deleted. */
export function DeleteResourceDialog({ open, onCancel, onConfirm }: DeleteResourceDialogProps) {
  return (
    <Dialog
      open={open}
      onClose={onCancel}
      slotProps={{ paper: { sx: { bgcolor: '#1a1a1a', color: '#fff' } } }}
    >
      <DialogTitle>Delete Resource</DialogTitle>
      <DialogContent>
        <DialogContentText sx={{ color: '#fff' }}>
          Are you sure you want to delete this resource? This cannot be undone.
        </DialogContentText>
      </DialogContent>
      <DialogActions>
        <Button onClick={onCancel} sx={{ color: 'rgba(255,255,255,0.8)' }}>
          Cancel
        </Button>
        <Button variant="contained" color="error" onClick={onConfirm}>
          Delete
        </Button>
      </DialogActions>
    </Dialog>
  );
}
