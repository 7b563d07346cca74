import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import { useEffect, useId, useState } from 'react';
import { onOpenFailure, type OpenFailure } from '../host/openFailures';
import { OpenFailureNotice } from './OpenFailureNotice';
import './openFailure.css';

/**
 * The window's one answer to a link the system could not open (`openOutside`,
 * or a link click the host's script handed on): a dialog with the system's
 * reason and the address to open by hand. The latest failure replaces one
 * still shown.
 */
export function OpenFailureDialog() {
  const [failure, setFailure] = useState<OpenFailure | null>(null);
  const [open, setOpen] = useState(false);
  const title = useId();
  useEffect(
    () =>
      onOpenFailure((next) => {
        setFailure(next);
        setOpen(true);
      }),
    [],
  );
  if (!failure) return null;
  return (
    <Dialog
      open={open}
      onClose={() => setOpen(false)}
      aria-labelledby={title}
      maxWidth="sm"
      fullWidth
      className="open-failure-dialog"
      slotProps={{ paper: { sx: { backgroundColor: '#1a1a1a', color: '#fff' } } }}
    >
      <DialogTitle id={title}>The link could not be opened</DialogTitle>
      <DialogContent>
        <OpenFailureNotice failure={failure} />
      </DialogContent>
      <DialogActions>
        <Button className="open-failure-close" onClick={() => setOpen(false)}>
          Close
        </Button>
      </DialogActions>
    </Dialog>
  );
}
