import AddToPhotosIcon from '@mui/icons-material/AddToPhotos';
import {
  Button,
  Dialog,
  DialogActions,
  DialogContent,
  DialogContentText,
  DialogTitle,
  IconButton,
  Tooltip,
} from '@mui/material';
import { useState } from 'react';
import { useCloneSpace } from '../useCloneSpace';
import { actionButtonStyle, dialogPaper } from './actionBarStyles';

/** "Clone Space": after a confirmation, copies the space into the user's account and opens the copy. */
export function CloneSpaceButton({ spaceId }: { spaceId: string }) {
  const [isCloneDialogOpen, setIsCloneDialogOpen] = useState(false);
  const { cloning, clone: cloneSpace } = useCloneSpace(spaceId, () => 'Failed to clone space');
  const clone = () => cloneSpace(() => setIsCloneDialogOpen(false));

  return (
    <>
      <Tooltip title="Clone Space">
        <IconButton
          aria-label="Clone Space"
          sx={actionButtonStyle}
          disabled={cloning}
          onClick={() => setIsCloneDialogOpen(true)}
        >
          <AddToPhotosIcon sx={{ fontSize: 20 }} />
        </IconButton>
      </Tooltip>
      <Dialog
        open={isCloneDialogOpen}
        onClose={() => setIsCloneDialogOpen(false)}
        aria-labelledby="clone-dialog-title"
        slotProps={{ paper: dialogPaper }}
      >
        <DialogTitle id="clone-dialog-title">Clone this space?</DialogTitle>
        <DialogContent>
          <DialogContentText sx={{ color: 'rgba(255,255,255,0.8)' }}>
            This will create a copy of this space in your account. You can then edit and manage it
            independently.
          </DialogContentText>
        </DialogContent>
        <DialogActions>
          <Button onClick={() => setIsCloneDialogOpen(false)}>Cancel</Button>
          <Button variant="contained" autoFocus disabled={cloning} onClick={() => void clone()}>
            Clone
          </Button>
        </DialogActions>
      </Dialog>
    </>
  );
}
