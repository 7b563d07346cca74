import AddIcon from '@mui/icons-material/Add';
import AddToPhotosIcon from '@mui/icons-material/AddToPhotos';
import EditIcon from '@mui/icons-material/Edit';
import SettingsIcon from '@mui/icons-material/Settings';
import ShareIcon from '@mui/icons-material/Share';
import {
  Avatar,
  AvatarGroup,
  Button,
  Dialog,
  DialogActions,
  DialogContent,
  DialogContentText,
  DialogTitle,
  IconButton,
  Tooltip,
} from '@mui/material';
import { useEffect, useRef, useState } from 'react';
import toast from 'react-hot-toast';
import { useNavigate } from 'react-router';
import { useAppDispatch, useAppSelector } from '../../../data/hooks';
import { useUser } from '../../../shared/signIn/hooks';
import type { ViewType } from '../../../data/analysis/views';
import type { SharedUser } from '../../../data/records';
import { spaceThunks } from '../../../data/spaces/spaceThunks';
import { actionBarControls, firstLetter, isInviteAddress } from './actionBarRules';
import { actionButtonStyle, addAvatarStyle, sharedAvatarStyle } from './actionBarStyles';
import { ExportMenus } from './exports/ExportMenus';
import { ShareDialog } from './ShareDialog';

export interface SpaceActionBarProps {
  viewType: ViewType;
  onEdit: () => void;
  spaceId: string;
  isPublic: boolean;
}

const dialogPaper = { sx: { backgroundColor: '#1a1625', color: '#fff' } };

/** The public page of a space on this page's origin. */
function publicSpaceUrl(spaceId: string, token: string): string {
  return `${window.location.origin}/public/spaces/${encodeURIComponent(spaceId)}?token=${encodeURIComponent(token)}`;
}

/** A failure on the way to the public link, with the text the Share dialog shows. */
class LinkFailure extends Error {}

/**
 * Writes a text to the clipboard; a text still on its way is promised to the
 * clipboard at once, so the write starts inside the gesture that asked for it.
 * Engines without promised clipboard items write it once it has arrived.
 */
export function writeClipboardText(text: string | Promise<string>): Promise<void> {
  if (typeof text === 'string') return navigator.clipboard.writeText(text);
  if (typeof ClipboardItem === 'function' && typeof navigator.clipboard?.write === 'function') {
    try {
      const blob = text.then((value) => new Blob([value], { type: 'text/plain' }));
      return navigator.clipboard.write([new ClipboardItem({ 'text/plain': blob })]);
    } catch {
      // An engine that takes only ready blobs refuses the item: write the text when it comes.
    }
  }
  return text.then((value) => navigator.clipboard.writeText(value));
}

/** Only http(s) images are shown; anything else leaves the avatar's letter. */
function safeImage(url: string | undefined): string | undefined {
  return url && /^https?:\/\//i.test(url) ? url : undefined;
}

/** The space's controls: sharing and editing for the owner, cloning and the exports for every viewer. */
export function SpaceActionBar({ viewType, onEdit, spaceId, isPublic }: SpaceActionBarProps) {
  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  const space = useAppSelector((state) => state.spaces.currentSpace);
  const currentResource = useAppSelector((state) => state.resources.currentResource);
  const currentUser = useAppSelector((state) => state.user.currentUser);
  const { user: signInUser } = useUser();

  const [isShareDialogOpen, setIsShareDialogOpen] = useState(false);
  const [inviteInput, setInviteInput] = useState('');
  const [isInviting, setIsInviting] = useState(false);
  const [isPublicSpace, setIsPublicSpace] = useState(!!space?.sharingSetting?.isPublic);
  const [publicUrl, setPublicUrl] = useState(() =>
    space?.sharingSetting && space.publicToken ? publicSpaceUrl(space.id, space.publicToken) : '',
  );
  const [isUpdatingSharing, setIsUpdatingSharing] = useState(false);
  const [isLinkCopied, setIsLinkCopied] = useState(false);
  const [shareError, setShareError] = useState<string | null>(null);
  const [userToRemove, setUserToRemove] = useState<SharedUser | null>(null);
  const [isCloneDialogOpen, setIsCloneDialogOpen] = useState(false);
  const [isSettingsActive, setIsSettingsActive] = useState(false);

  const mountedRef = useRef(true);
  const copiedTimers = useRef<ReturnType<typeof setTimeout>[]>([]);
  useEffect(() => {
    mountedRef.current = true;
    const timers = copiedTimers.current;
    return () => {
      mountedRef.current = false;
      timers.forEach(clearTimeout);
    };
  }, []);
  /** Sets state only while the bar is still shown. */
  const live =
    <T,>(set: (value: T) => void) =>
    (value: T) => {
      if (mountedRef.current) set(value);
    };

  const isOwner = !!currentUser?.id && !!space?.user?.id && currentUser.id === space.user.id;
  const controls = actionBarControls({
    viewType,
    isOwner,
    isPublic,
    hasResource: !!currentResource?.id,
  });

  // Visibility and link follow the space in the store.
  const [followedSpace, setFollowedSpace] = useState(space);
  if (followedSpace !== space) {
    setFollowedSpace(space);
    if (space?.sharingSetting) {
      setIsPublicSpace(!!space.sharingSetting.isPublic);
      if (space.publicToken) setPublicUrl(publicSpaceUrl(space.id, space.publicToken));
    }
  }

  const sharedUsers = space?.sharingSetting?.sharedUsers ?? [];
  const ownerName = space?.user?.name ?? '';
  const openShare = () => setIsShareDialogOpen(true);
  const closeShare = () => {
    setIsShareDialogOpen(false);
    setIsLinkCopied(false);
    setShareError(null);
  };

  const invite = async () => {
    const email = inviteInput.trim();
    if (!spaceId || !signInUser?.userId || !email) return;
    if (!isInviteAddress(email)) {
      setShareError('Please enter a valid email address');
      return;
    }
    setIsInviting(true);
    setShareError(null);
    try {
      await dispatch(
        spaceThunks.shareSpace({
          spaceId,
          sharingSetting: { isPublic: isPublicSpace, sharedUsers: [email], sharedTeams: [] },
        }),
      ).unwrap();
      live(setInviteInput)('');
    } catch {
      live(setShareError)('Failed to invite user. Please try again.');
    } finally {
      live(setIsInviting)(false);
    }
  };

  const fetchPublicUrl = async () => {
    const url = await dispatch(spaceThunks.getPublicUrl(spaceId)).unwrap();
    live(setPublicUrl)(url);
    return url;
  };

  /** The public link, making the space public and asking for the link first where needed. */
  const publicLinkToCopy = async (): Promise<string> => {
    let link = publicUrl;
    if (!isPublicSpace) {
      setIsUpdatingSharing(true);
      try {
        await dispatch(
          spaceThunks.shareSpace({
            spaceId,
            sharingSetting: { isPublic: true, sharedUsers: [], sharedTeams: [] },
          }),
        ).unwrap();
        live(setIsPublicSpace)(true);
        link = await fetchPublicUrl();
      } catch {
        throw new LinkFailure('Failed to enable public sharing');
      } finally {
        live(setIsUpdatingSharing)(false);
      }
    }
    if (!link) {
      setIsUpdatingSharing(true);
      try {
        link = await fetchPublicUrl();
      } catch {
        throw new LinkFailure('Failed to generate public link');
      } finally {
        live(setIsUpdatingSharing)(false);
      }
    }
    return link;
  };

  const copyPublicLink = async () => {
    const link = isPublicSpace && publicUrl ? publicUrl : publicLinkToCopy();
    // Started within the click: the engines allow a clipboard write only during the user's gesture.
    const written = writeClipboardText(link);
    try {
      await link;
    } catch (error) {
      written.catch(() => undefined);
      live(setShareError)(
        error instanceof LinkFailure ? error.message : 'Failed to generate public link',
      );
      return;
    }
    try {
      await written;
    } catch {
      live(setShareError)('Failed to copy link to clipboard');
      return;
    }
    if (!mountedRef.current) return;
    setShareError(null);
    setIsLinkCopied(true);
    copiedTimers.current.push(setTimeout(() => live(setIsLinkCopied)(false), 2000));
  };

  const changeVisibility = async (makePublic: boolean) => {
    if (!spaceId) return;
    setIsUpdatingSharing(true);
    try {
      await dispatch(
        spaceThunks.shareSpace({
          spaceId,
          sharingSetting: { isPublic: makePublic, sharedUsers: [], sharedTeams: [] },
        }),
      ).unwrap();
      live(setIsPublicSpace)(makePublic);
      if (makePublic && !publicUrl) await fetchPublicUrl();
      toast.success(makePublic ? 'Space is now public' : 'Space is now restricted');
    } catch {
      live(setShareError)('Failed to update sharing settings');
      toast.error('Failed to update sharing settings');
    } finally {
      live(setIsUpdatingSharing)(false);
    }
  };

  const closeRemove = () => setUserToRemove(null);
  const confirmRemove = async () => {
    if (!userToRemove || !spaceId) return;
    const email = userToRemove.inviteEmail || userToRemove.userName;
    if (!email) {
      setShareError('No email found for this user');
      return;
    }
    await dispatch(spaceThunks.removeSharedUser({ spaceId, email }));
    live(setUserToRemove)(null);
  };

  const clone = async () => {
    setIsCloneDialogOpen(false);
    if (!spaceId || !currentUser?.id) {
      toast.error('Please log in to clone this space');
      return;
    }
    try {
      const created = await dispatch(
        spaceThunks.cloneSpace({ spaceId, userId: currentUser.id }),
      ).unwrap();
      toast.success('Space cloned successfully!');
      navigate(`/open-space/${encodeURIComponent(created.id)}`);
    } catch {
      toast.error('Failed to clone space');
    }
  };

  const shareDialog = (
    <ShareDialog
      open={isShareDialogOpen}
      onClose={closeShare}
      spaceTitle={space?.title ?? ''}
      ownerName={ownerName}
      isOwner={isOwner}
      sharedUsers={sharedUsers}
      inviteInput={inviteInput}
      onInviteInputChange={setInviteInput}
      isInviting={isInviting}
      onInvite={() => void invite()}
      isPublicSpace={isPublicSpace}
      publicUrl={publicUrl}
      isUpdatingSharing={isUpdatingSharing}
      isLinkCopied={isLinkCopied}
      onCopyLink={() => void copyPublicLink()}
      onVisibilityChange={(makePublic) => void changeVisibility(makePublic)}
      onRemoveUser={setUserToRemove}
      shareError={shareError}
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
            onClick={openShare}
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

  const firstShared = sharedUsers[0];
  const ownerClick = isOwner ? openShare : undefined;
  const personCursor = isOwner ? {} : { cursor: 'default' };
  const removeName = userToRemove?.userName || userToRemove?.inviteEmail || 'this user';

  return (
    <div className="map-action-bar">
      <AvatarGroup
        max={4}
        sx={{
          '& .MuiAvatar-root': { border: 'none', marginLeft: '-8px' },
          '& .MuiAvatar-root:first-of-type': { zIndex: 3, marginLeft: 0 },
          '& .MuiAvatar-root:hover': { zIndex: 2 },
        }}
      >
        <Avatar
          src={safeImage(signInUser?.picture)}
          alt={ownerName || 'User'}
          sx={{ ...sharedAvatarStyle, ...personCursor }}
          onClick={ownerClick}
          role={isOwner ? 'button' : undefined}
          tabIndex={isOwner ? 0 : undefined}
          aria-label={isOwner ? `${ownerName || 'User'}: share` : undefined}
          onKeyDown={(event) => {
            if (isOwner && (event.key === 'Enter' || event.key === ' ')) openShare();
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
        {controls.inviteAvatar && (
          <Tooltip title="Invite User">
            <Avatar
              sx={addAvatarStyle}
              onClick={openShare}
              role="button"
              tabIndex={0}
              aria-label="Invite User"
              onKeyDown={(event) => {
                if (event.key === 'Enter' || event.key === ' ') openShare();
              }}
            >
              <AddIcon sx={{ fontSize: '1.25rem' }} />
            </Avatar>
          </Tooltip>
        )}
      </AvatarGroup>
      <ExportMenus showCopy={controls.copy} showDownload={controls.download} />
      {controls.clone && (
        <Tooltip title="Clone Space">
          <IconButton
            aria-label="Clone Space"
            sx={actionButtonStyle}
            onClick={() => setIsCloneDialogOpen(true)}
          >
            <AddToPhotosIcon sx={{ fontSize: 20 }} />
          </IconButton>
        </Tooltip>
      )}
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
        open={!!userToRemove}
        onClose={closeRemove}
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
          <Button onClick={closeRemove}>Cancel</Button>
          <Button color="error" autoFocus onClick={() => void confirmRemove()}>
            Remove
          </Button>
        </DialogActions>
      </Dialog>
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
          <Button variant="contained" autoFocus onClick={() => void clone()}>
            Clone
          </Button>
        </DialogActions>
      </Dialog>
    </div>
  );
}
