import ChevronRight from '@mui/icons-material/ChevronRight';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogContentText from '@mui/material/DialogContentText';
import DialogTitle from '@mui/material/DialogTitle';
import Divider from '@mui/material/Divider';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import type { FocusGoal } from '../../../data/focus/userMemory';
import { spacesWord } from './spacesOrder';
import type { BulkDelete, FocusPinning } from './useSpacesSelection';

/** "Pin to focus" opens the goals to pin the selection to; "Unpin from focus" only under a goal. */
export function PinToFocusMenu({
  pinning,
  goals,
}: {
  pinning: FocusPinning;
  goals: readonly FocusGoal[];
}) {
  return (
    <Menu
      anchorEl={pinning.anchor}
      open={pinning.anchor !== null}
      onClose={pinning.close}
      slotProps={{
        paper: { sx: { background: '#1a1a1a', color: '#fff', minWidth: 220 } },
        list: { sx: { py: 0, maxHeight: 320 } },
      }}
    >
      {pinning.level === null
        ? [
            <MenuItem key="pin" onClick={() => pinning.setLevel('add')}>
              Pin to focus
              <ChevronRight sx={{ ml: 'auto', fontSize: 20, color: 'rgba(255,255,255,0.5)' }} />
            </MenuItem>,
            <MenuItem key="unpin" disabled={!pinning.canUnpin} onClick={pinning.unpinFromFocus}>
              Unpin from focus
            </MenuItem>,
          ]
        : [
            <MenuItem
              key="back"
              onClick={() => pinning.setLevel(null)}
              sx={{ color: 'rgba(255,255,255,0.7)' }}
            >
              ← Back
            </MenuItem>,
            <Divider key="divider" sx={{ borderColor: 'rgba(255,255,255,0.12)', my: 0.5 }} />,
            ...(goals.length === 0
              ? [
                  <MenuItem key="none" disabled>
                    No goals yet
                  </MenuItem>,
                ]
              : goals.map((goal) => (
                  <MenuItem key={goal.id} onClick={() => pinning.pinToGoal(goal)}>
                    {goal.payload?.shortName || goal.id}
                  </MenuItem>
                ))),
          ]}
    </Menu>
  );
}

export function BulkDeleteDialog({
  bulk,
  selectedCount,
}: {
  bulk: BulkDelete;
  selectedCount: number;
}) {
  return (
    <Dialog
      open={bulk.isOpen}
      onClose={bulk.close}
      slotProps={{ paper: { sx: { background: '#1a1a1a', color: '#fff' } } }}
    >
      <DialogTitle>Delete spaces</DialogTitle>
      <DialogContent>
        <DialogContentText sx={{ color: 'inherit' }}>
          Delete {selectedCount} selected {spacesWord(selectedCount)}? This cannot be undone.
        </DialogContentText>
      </DialogContent>
      <DialogActions>
        <Button
          sx={{ color: 'rgba(255,255,255,0.8)' }}
          disabled={bulk.isDeleting}
          onClick={bulk.close}
        >
          Cancel
        </Button>
        <Button variant="contained" color="error" disabled={bulk.isDeleting} onClick={bulk.confirm}>
          {bulk.isDeleting ? 'Deleting\u2026' : 'Delete'}
        </Button>
      </DialogActions>
    </Dialog>
  );
}
