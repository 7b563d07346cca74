import Delete from '@mui/icons-material/Delete';
import Button from '@mui/material/Button';
import CircularProgress from '@mui/material/CircularProgress';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogContentText from '@mui/material/DialogContentText';
import DialogTitle from '@mui/material/DialogTitle';

const dialogPaper = { paper: { sx: { background: '#1a1a1a', color: '#fff' } } };
const cancelSx = { color: 'rgba(255,255,255,0.8)' };

interface ConfirmDialogProps {
  open: boolean;
  /** Called on a click outside or Escape; the caller decides whether it may close now. */
  onClose: () => void;
  onCancel: () => void;
  onConfirm: () => void;
}

interface DeleteDialogProps extends ConfirmDialogProps {
  deleting: boolean;
}

function DeleteActions({
  deleting,
  onCancel,
  onConfirm,
}: Pick<DeleteDialogProps, 'deleting' | 'onCancel' | 'onConfirm'>) {
  return (
    <DialogActions>
      <Button sx={cancelSx} disabled={deleting} onClick={onCancel}>
        Cancel
      </Button>
      <Button
        variant="contained"
        color="error"
        disabled={deleting}
        startIcon={deleting ? <CircularProgress size={16} color="inherit" /> : <Delete />}
        onClick={onConfirm}
      >
        {deleting ? 'Deleting…' : 'Delete'}
      </Button>
    </DialogActions>
  );
}

/** Asks before the selected resources are deleted. */
export function BulkDeleteDialog({ count, ...props }: DeleteDialogProps & { count: number }) {
  return (
    <Dialog open={props.open} onClose={props.onClose} slotProps={dialogPaper}>
      <DialogTitle>Delete Resources</DialogTitle>
      <DialogContent>
        <DialogContentText sx={{ color: '#fff' }}>
          Delete {count} selected resource{count === 1 ? '' : 's'}? This cannot be undone.
        </DialogContentText>
      </DialogContent>
      <DeleteActions {...props} />
    </Dialog>
  );
}

/** Asks before a playlist is deleted; its resources stay in the space. */
export function DeletePlaylistDialog({ name, ...props }: DeleteDialogProps & { name: string }) {
  return (
    <Dialog open={props.open} onClose={props.onClose} slotProps={dialogPaper}>
      <DialogTitle>Delete playlist?</DialogTitle>
      <DialogContent>
        <DialogContentText sx={{ color: '#fff' }}>
          Delete playlist &quot;{name}&quot;? Resources in the space are not deleted.
        </DialogContentText>
      </DialogContent>
      <DeleteActions {...props} />
    </Dialog>
  );
}

/** Asks before the open space is copied into the user's account. */
export function CloneSpaceDialog({ open, onClose, onCancel, onConfirm }: ConfirmDialogProps) {
  return (
    <Dialog
      open={open}
      onClose={onClose}
      aria-labelledby="resource-gallery-clone-title"
      slotProps={dialogPaper}
    >
      <DialogTitle id="resource-gallery-clone-title">Clone this space?</DialogTitle>
      <DialogContent>
        <DialogContentText sx={{ color: 'rgba(255,255,255,0.8)' }}>
          This will create a copy of this space in your account. You can then edit and manage it
          independently.
        </DialogContentText>
      </DialogContent>
      <DialogActions>
        <Button sx={cancelSx} onClick={onCancel}>
          Cancel
        </Button>
        <Button variant="contained" autoFocus onClick={onConfirm}>
          Clone
        </Button>
      </DialogActions>
    </Dialog>
  );
}
