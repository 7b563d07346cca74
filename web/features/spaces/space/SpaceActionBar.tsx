import EditIcon from '@mui/icons-material/Edit';
import SettingsIcon from '@mui/icons-material/Settings';
import ShareIcon from '@mui/icons-material/Share';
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
import { useAppSelector } from '../../../data/hooks';
import { useUser } from '../../../shared/signIn/hooks';
import type { ViewType } from '../../../data/analysis/views';
import { actionBarControls } from './actionBarRules';
import { actionButtonStyle, dialogPaper } from './actionBarStyles';
import { CloneSpaceButton } from './CloneSpaceButton';
import { ExportMenus } from './exports/ExportMenus';
import { ShareDialog } from './ShareDialog';
import { SpacePeople } from './SpacePeople';
import { useSpaceSharing } from './useSpaceSharing';

export { writeClipboardText } from './clipboardText';

export interface SpaceActionBarProps {
  viewType: ViewType;
  onEdit: () => void;
  spaceId: string;
  isPublic: boolean;
}

/** The space's controls: sharing and editing for the owner, cloning and the exports for every viewer. */
export function SpaceActionBar({ viewType, onEdit, spaceId, isPublic }: SpaceActionBarProps) {
  const space = useAppSelector((state) => state.spaces.currentSpace);
  const currentResource = useAppSelector((state) => state.resources.currentResource);
  const currentUser = useAppSelector((state) => state.user.currentUser);
  const { user: signInUser } = useUser();
  const sharing = useSpaceSharing(spaceId);
  const [isSettingsActive, setIsSettingsActive] = useState(false);

  const isOwner = !!currentUser?.id && !!space?.user?.id && currentUser.id === space.user.id;
  const controls = actionBarControls({
    viewType,
    isOwner,
    isPublic,
    hasResource: !!currentResource?.id,
  });

  const sharedUsers = space?.sharingSetting?.sharedUsers ?? [];
  const ownerName = space?.user?.name ?? '';

  const shareDialog = (
    <ShareDialog
      {...sharing.dialog}
      spaceTitle={space?.title ?? ''}
      ownerName={ownerName}
      isOwner={isOwner}
      sharedUsers={sharedUsers}
    />
  );

  if (controls.toolbar) {
    return (
      <div className="map-action-bar map-action-bar--toolbar">
        {controls.share && (
          <Button
            size="small"
            className="map-header-toolbar-btn map-action-bar-share-btn"
            startIcon={<ShareIcon sx={{ color: '#fff', fontSize: 20 }} />}
            onClick={sharing.openShare}
          >
            Share
          </Button>
        )}
        {controls.edit && (
          <Button
            size="small"
            className="map-header-toolbar-btn map-action-bar-edit-btn"
            startIcon={<EditIcon sx={{ color: '#fff', fontSize: 18 }} />}
            onClick={onEdit}
          >
            Edit
          </Button>
        )}
        {shareDialog}
      </div>
    );
  }

  const { removal } = sharing;
  const removeName = removal.user?.userName || removal.user?.inviteEmail || 'this user';

  return (
    <div className="map-action-bar">
      <SpacePeople
        ownerName={ownerName}
        ownerPicture={signInUser?.picture}
        sharedUsers={sharedUsers}
        isOwner={isOwner}
        showInvite={controls.inviteAvatar}
        onShare={sharing.openShare}
      />
      <ExportMenus showCopy={controls.copy} showDownload={controls.download} />
      {controls.clone && <CloneSpaceButton spaceId={spaceId} />}
      {controls.settings && (
        <Tooltip title="Settings">
          <IconButton
            aria-label="Settings"
            className={isSettingsActive ? 'settings-active' : undefined}
            sx={{ ...actionButtonStyle, ...(isSettingsActive ? { color: '#1976d2' } : {}) }}
            onClick={() => {
              setIsSettingsActive((active) => !active);
              onEdit();
            }}
          >
            <SettingsIcon sx={{ fontSize: 20 }} />
          </IconButton>
        </Tooltip>
      )}
      {shareDialog}
      <Dialog
        open={!!removal.user}
        onClose={removal.close}
        aria-labelledby="alert-dialog-title"
        aria-describedby="alert-dialog-description"
        slotProps={{ paper: dialogPaper }}
      >
        <DialogTitle id="alert-dialog-title">Remove User from Space?</DialogTitle>
        <DialogContent>
          <DialogContentText id="alert-dialog-description" sx={{ color: 'rgba(255,255,255,0.8)' }}>
            {`Are you sure you want to remove ${removeName} from this space?`}
          </DialogContentText>
        </DialogContent>
        <DialogActions>
          <Button onClick={removal.close}>Cancel</Button>
          <Button color="error" autoFocus onClick={removal.confirm}>
            Remove
          </Button>
        </DialogActions>
      </Dialog>
    </div>
  );
}
