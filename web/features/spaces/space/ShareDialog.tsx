import type React from 'react';
import CloseIcon from '@mui/icons-material/Close';
import DeleteIcon from '@mui/icons-material/Delete';
import LinkIcon from '@mui/icons-material/Link';
import {
  Alert,
  Avatar,
  Box,
  Button,
  Dialog,
  DialogContent,
  DialogTitle,
  IconButton,
  MenuItem,
  Select,
  TextField,
  Tooltip,
  Typography,
} from '@mui/material';
import type { SharedUser } from '../../../data/records';
import { firstLetter } from './actionBarRules';

export interface ShareDialogProps {
  open: boolean;
  onClose: () => void;
  spaceTitle: string;
  ownerName: string;
  isOwner: boolean;
  sharedUsers: SharedUser[];
  inviteInput: string;
  onInviteInputChange: (text: string) => void;
  isInviting: boolean;
  onInvite: () => void;
  isPublicSpace: boolean;
  publicUrl: string;
  isUpdatingSharing: boolean;
  isLinkCopied: boolean;
  onCopyLink: () => void;
  onVisibilityChange: (makePublic: boolean) => void;
  onRemoveUser: (user: SharedUser) => void;
  shareError: string | null;
}

/** The owner's Share dialog: invitations by e-mail, the public link, the people with access. */
export function ShareDialog(props: ShareDialogProps) {
  const {
    open,
    onClose,
    spaceTitle,
    ownerName,
    isOwner,
    sharedUsers,
    inviteInput,
    onInviteInputChange,
    isInviting,
    onInvite,
    isPublicSpace,
    publicUrl,
    isUpdatingSharing,
    isLinkCopied,
    onCopyLink,
    onVisibilityChange,
    onRemoveUser,
    shareError,
  } = props;
  const canInvite = inviteInput.trim() !== '' && !isInviting;
  const linkLabel = isUpdatingSharing
    ? 'Loading...'
    : isLinkCopied
      ? 'Copied'
      : isPublicSpace
        ? 'Copy link'
        : 'Enable & Copy link';

  return (
    <Dialog
      open={open}
      onClose={onClose}
      maxWidth="sm"
      fullWidth
      aria-labelledby="share-dialog-title"
      slotProps={{
        paper: { sx: { borderRadius: '12px', backgroundColor: '#1a1625', color: '#fff' } },
      }}
    >
      <DialogTitle
        id="share-dialog-title"
        sx={{
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'space-between',
          borderBottom: '1px solid rgba(255, 255, 255, 0.15)',
          fontSize: '1.25rem',
          fontWeight: 600,
          color: '#fff',
        }}
      >
        {`Share '${spaceTitle}'`}
        <IconButton aria-label="Close" onClick={onClose} sx={{ color: '#fff' }}>
          <CloseIcon />
        </IconButton>
      </DialogTitle>
      <DialogContent sx={{ pt: '16px !important' }}>
        <Typography sx={{ fontWeight: 600, mb: 1 }}>Invite by Email</Typography>
        <Box sx={{ display: 'flex', gap: 1, mb: 3 }}>
          <TextField
            size="small"
            fullWidth
            placeholder="Add people by email..."
            value={inviteInput}
            onChange={(event) => onInviteInputChange(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter' && canInvite) onInvite();
            }}
            slotProps={{ htmlInput: { 'aria-label': 'Add people by email' } }}
            sx={{
              '& .MuiOutlinedInput-root': {
                backgroundColor: 'rgba(255, 255, 255, 0.08)',
                color: '#fff',
                '&.Mui-focused fieldset': { borderColor: '#805AD5' },
              },
            }}
          />
          <Button
            variant="contained"
            disabled={!canInvite}
            onClick={onInvite}
            sx={{
              backgroundColor: '#805AD5',
              minWidth: 100,
              '&:hover': { backgroundColor: '#6B46C1' },
            }}
          >
            {isInviting ? 'Inviting...' : 'Invite'}
          </Button>
        </Box>

        <Box
          sx={{
            display: 'flex',
            alignItems: 'center',
            gap: 1.5,
            p: 1.5,
            mb: 3,
            borderRadius: '8px',
            backgroundColor: 'rgba(255, 255, 255, 0.03)',
            border: '1px solid rgba(255, 255, 255, 0.1)',
          }}
        >
          <LinkIcon />
          <Box sx={{ flex: 1 }}>
            <Typography>Anyone with the link</Typography>
            <Typography sx={{ fontSize: '0.8rem', color: 'rgba(255, 255, 255, 0.7)' }}>
              can view this space
            </Typography>
          </Box>
          {/* Held rather than disabled while the sharing updates: a disabled button drops the
              focus out of the dialog, and Escape would no longer close it. */}
          <Button
            variant="outlined"
            aria-disabled={isUpdatingSharing}
            onClick={isUpdatingSharing ? undefined : onCopyLink}
            sx={isUpdatingSharing ? { opacity: 0.6, cursor: 'default' } : undefined}
          >
            {linkLabel}
          </Button>
        </Box>

        <Typography
          component="h3"
          sx={{
            textTransform: 'uppercase',
            fontSize: '0.75rem',
            fontWeight: 700,
            letterSpacing: '0.8px',
            mb: 1,
          }}
        >
          People with Access
        </Typography>
        <Box component="ul" sx={{ listStyle: 'none', p: 0, m: 0, mb: 3 }}>
          <Box component="li" sx={{ display: 'flex', alignItems: 'center', gap: 1.5, py: 1 }}>
            <Avatar sx={{ width: 32, height: 32, backgroundColor: '#2D3748', color: '#fff' }}>
              {firstLetter(ownerName) || 'H'}
            </Avatar>
            <Typography sx={{ flex: 1 }}>{ownerName || 'You'}</Typography>
            <Typography sx={{ color: 'rgba(255, 255, 255, 0.7)' }}>Owner</Typography>
          </Box>
          {sharedUsers.map((user, index) => {
            const shown = user.userName || user.inviteEmail;
            return (
              <Box
                component="li"
                key={`${user.inviteEmail}-${index}`}
                sx={{ display: 'flex', alignItems: 'center', gap: 1.5, py: 1 }}
              >
                <Avatar
                  sx={{
                    width: 24,
                    height: 24,
                    fontSize: '0.75rem',
                    bgcolor: 'grey.700',
                    color: '#fff',
                  }}
                >
                  {firstLetter(user.userName || user.inviteEmail)}
                </Avatar>
                <Typography
                  sx={{
                    flex: 1,
                    maxWidth: 200,
                    overflow: 'hidden',
                    textOverflow: 'ellipsis',
                    whiteSpace: 'nowrap',
                  }}
                >
                  {shown}
                </Typography>
                <Box
                  component="span"
                  sx={{
                    backgroundColor: '#6b4fbb',
                    color: '#fff',
                    fontSize: 12,
                    fontWeight: 'bold',
                    width: 65,
                    textAlign: 'center',
                    borderRadius: '10px',
                    padding: '3px',
                  }}
                >
                  {user.invitationStatus}
                </Box>
                {isOwner && (
                  <Tooltip title={`Remove ${user.userName || user.inviteEmail || 'user'}`}>
                    <IconButton
                      size="small"
                      aria-label={`Remove ${user.userName || user.inviteEmail || 'user'}`}
                      sx={{ color: 'rgba(255, 255, 255, 0.8)' }}
                      onClick={(event) => {
                        event.stopPropagation();
                        onRemoveUser(user);
                      }}
                    >
                      <DeleteIcon fontSize="small" />
                    </IconButton>
                  </Tooltip>
                )}
              </Box>
            );
          })}
        </Box>

        <Typography id="share-permission-label" sx={{ mb: 1 }}>
          Permission
        </Typography>
        <Select
          size="small"
          fullWidth
          value={isPublicSpace ? 'public' : 'restricted'}
          onChange={(event) => {
            const makePublic = event.target.value === 'public';
            if (makePublic !== isPublicSpace) onVisibilityChange(makePublic);
          }}
          SelectDisplayProps={
            { 'aria-labelledby': 'share-permission-label' } as React.HTMLAttributes<HTMLDivElement>
          }
          sx={{ color: '#fff', backgroundColor: 'rgba(255, 255, 255, 0.08)', mb: 2 }}
        >
          <MenuItem value="public">Anyone with the link</MenuItem>
          <MenuItem value="restricted">Restricted</MenuItem>
        </Select>
        {isPublicSpace && (
          <Button
            variant="outlined"
            fullWidth
            disabled={isUpdatingSharing || !publicUrl}
            onClick={onCopyLink}
            sx={{ borderRadius: '9999px', border: '1px solid rebeccapurple', mb: 2 }}
          >
            {isLinkCopied ? 'Copied' : 'Copy Link'}
          </Button>
        )}
        {shareError && <Alert severity="error">{shareError}</Alert>}
      </DialogContent>
    </Dialog>
  );
}
