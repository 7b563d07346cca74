import AddIcon from '@mui/icons-material/Add';
import { Avatar, AvatarGroup, Tooltip } from '@mui/material';
import type { SharedUser } from '../../../data/records';
import { firstLetter } from './actionBarRules';
import { addAvatarStyle, sharedAvatarStyle } from './actionBarStyles';

/** Only http(s) images are shown; anything else leaves the avatar's letter. */
function safeImage(url: string | undefined): string | undefined {
  return url && /^https?:\/\//i.test(url) ? url : undefined;
}

interface SpacePeopleProps {
  ownerName: string;
  ownerPicture: string | undefined;
  sharedUsers: SharedUser[];
  /** The owner's avatars open the Share dialog; a visitor's do nothing. */
  isOwner: boolean;
  showInvite: boolean;
  onShare: () => void;
}

/** The owner's avatar, the first invitee's and how many more, and the owner's "Invite User". */
export function SpacePeople({
  ownerName,
  ownerPicture,
  sharedUsers,
  isOwner,
  showInvite,
  onShare,
}: SpacePeopleProps) {
  const firstShared = sharedUsers[0];
  const ownerClick = isOwner ? onShare : undefined;
  const personCursor = isOwner ? {} : { cursor: 'default' };
  return (
    <AvatarGroup
      max={4}
      sx={{
        '& .MuiAvatar-root': { border: 'none', marginLeft: '-8px' },
        '& .MuiAvatar-root:first-of-type': { zIndex: 3, marginLeft: 0 },
        '& .MuiAvatar-root:hover': { zIndex: 2 },
      }}
    >
      <Avatar
        src={safeImage(ownerPicture)}
        alt={ownerName || 'User'}
        sx={{ ...sharedAvatarStyle, ...personCursor }}
        onClick={ownerClick}
        role={isOwner ? 'button' : undefined}
        tabIndex={isOwner ? 0 : undefined}
        aria-label={isOwner ? `${ownerName || 'User'}: share` : undefined}
        onKeyDown={(event) => {
          if (isOwner && (event.key === 'Enter' || event.key === ' ')) onShare();
        }}
      >
        {firstLetter(ownerName)}
      </Avatar>
      {firstShared && (
        <Tooltip title={firstShared.inviteEmail}>
          <Avatar
            alt={firstLetter(firstShared.inviteEmail)}
            sx={{ ...sharedAvatarStyle, ...personCursor }}
            onClick={ownerClick}
          >
            {firstLetter(firstShared.inviteEmail)}
          </Avatar>
        </Tooltip>
      )}
      {sharedUsers.length > 1 && (
        <Avatar sx={{ ...sharedAvatarStyle, backgroundColor: '#333', cursor: 'default' }}>
          {`+${sharedUsers.length - 1}`}
        </Avatar>
      )}
      {showInvite && (
        <Tooltip title="Invite User">
          <Avatar
            sx={addAvatarStyle}
            onClick={onShare}
            role="button"
            tabIndex={0}
            aria-label="Invite User"
            onKeyDown={(event) => {
              if (event.key === 'Enter' || event.key === ' ') onShare();
            }}
          >
            <AddIcon sx={{ fontSize: '1.25rem' }} />
          </Avatar>
        </Tooltip>
      )}
    </AvatarGroup>
  );
}
