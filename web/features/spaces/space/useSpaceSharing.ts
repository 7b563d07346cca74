import { useEffect, useRef, useState } from 'react';
import toast from 'react-hot-toast';
import { useAppDispatch, useAppSelector } from '../../../data/hooks';
import type { SharedUser } from '../../../data/records';
import { spaceThunks } from '../../../data/spaces/spaceThunks';
import { useMounted } from '../../../shared/hooks/useMounted';
import { useWriteControl } from '../../../shared/hooks/useWriteControl';
import { useUser } from '../../../shared/signIn/hooks';
import { isInviteAddress } from './actionBarRules';
import { writeClipboardText } from './clipboardText';

/** The public page of a space on this page's origin. */
function publicSpaceUrl(spaceId: string, token: string): string {
  return `${window.location.origin}/public/spaces/${encodeURIComponent(spaceId)}?token=${encodeURIComponent(token)}`;
}

/** A failure on the way to the public link, with the text the Share dialog shows. */
class LinkFailure extends Error {}

/**
 * The sharing of the open space as the Share dialog shows it: invitations,
 * the visibility and public link (which follow the space in the store), the
 * copy of that link, and the invitee waiting for the removal's confirmation.
 * State is set only while the bar is still shown.
 */
export function useSpaceSharing(spaceId: string) {
  const dispatch = useAppDispatch();
  const space = useAppSelector((state) => state.spaces.currentSpace);
  const { user: signInUser } = useUser();

  const [isShareDialogOpen, setIsShareDialogOpen] = useState(false);
  const [inviteInput, setInviteInput] = useState('');
  // One invitation per press, until its answer has come.
  const { busy: isInviting, run: runInvite } = useWriteControl();
  const [isPublicSpace, setIsPublicSpace] = useState(!!space?.sharingSetting?.isPublic);
  const [publicUrl, setPublicUrl] = useState(() =>
    space?.sharingSetting && space.publicToken ? publicSpaceUrl(space.id, space.publicToken) : '',
  );
  const [isUpdatingSharing, setIsUpdatingSharing] = useState(false);
  const [isLinkCopied, setIsLinkCopied] = useState(false);
  const [shareError, setShareError] = useState<string | null>(null);
  const [userToRemove, setUserToRemove] = useState<SharedUser | null>(null);

  const mountedRef = useMounted();
  const copiedTimers = useRef<ReturnType<typeof setTimeout>[]>([]);
  useEffect(() => {
    const timers = copiedTimers.current;
    return () => timers.forEach(clearTimeout);
  }, []);
  /** Sets state only while the bar is still shown. */
  const live =
    <T>(set: (value: T) => void) =>
    (value: T) => {
      if (mountedRef.current) set(value);
    };

  // Visibility and link follow the space in the store.
  const [followedSpace, setFollowedSpace] = useState(space);
  if (followedSpace !== space) {
    setFollowedSpace(space);
    if (space?.sharingSetting) {
      setIsPublicSpace(!!space.sharingSetting.isPublic);
      if (space.publicToken) setPublicUrl(publicSpaceUrl(space.id, space.publicToken));
    }
  }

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
    await runInvite(async () => {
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
      }
    });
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

  return {
    openShare,
    /** What the Share dialog shows and does, as its props. */
    dialog: {
      open: isShareDialogOpen,
      onClose: closeShare,
      inviteInput,
      onInviteInputChange: setInviteInput,
      isInviting,
      onInvite: () => void invite(),
      isPublicSpace,
      publicUrl,
      isUpdatingSharing,
      isLinkCopied,
      onCopyLink: () => void copyPublicLink(),
      onVisibilityChange: (makePublic: boolean) => void changeVisibility(makePublic),
      onRemoveUser: setUserToRemove,
      shareError,
    },
    removal: { user: userToRemove, close: closeRemove, confirm: () => void confirmRemove() },
  };
}
