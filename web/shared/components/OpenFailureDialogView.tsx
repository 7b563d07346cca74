import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import { useId } from 'react';
import type { OpenFailure } from '../host/openFailures';
import { AppThemed } from './AppThemed';
import { OpenFailureNotice } from './OpenFailureNotice';
import './openFailure.css';

/** The dialog that shows a failed open: the system's reason and the address to open by hand. */
export default function OpenFailureDialogView({
  failure,
  open,
  onClose,
}: {
  failure: OpenFailure;
  open: boolean;
  onClose: () => void;
}) {
  const title = useId();
  return (
    <AppThemed>
      <Dialog
        open={open}
        onClose={onClose}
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
          <Button className="open-failure-close" onClick={onClose}>
            Close
          </Button>
        </DialogActions>
      </Dialog>
    </AppThemed>
  );
}
