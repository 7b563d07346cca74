import Dialog from '@mui/material/Dialog';
import DialogContent from '@mui/material/DialogContent';
import { useEffect, useRef } from 'react';
import { useLocation } from 'react-router';
import LinkOrganizerAssistant from './LinkOrganizerAssistant';

interface AddLinksModalProps {
  open: boolean;
  isAddPlaylistMode: boolean;
  onClose: () => void;
}

const ignoreDiscovered = () => {};

/**
 * The dialog that holds the link-organizer assistant. It closes itself when
 * the route's path changes while it is open; closing ends the conversation.
 */
export function AddLinksModal({ open, isAddPlaylistMode, onClose }: AddLinksModalProps) {
  const { pathname } = useLocation();
  const shownPath = useRef(pathname);

  useEffect(() => {
    if (open && shownPath.current !== pathname) onClose();
    shownPath.current = pathname;
  }, [open, pathname, onClose]);

  return (
    <Dialog
      open={open}
      onClose={onClose}
      fullWidth
      maxWidth={false}
      slotProps={{
        paper: {
          'aria-label': isAddPlaylistMode ? 'Add Playlist' : 'Add Links',
          sx: {
            background: '#1E1A29',
            borderRadius: '16px',
            maxWidth: '900px',
            width: '100%',
            maxHeight: '85vh',
            height: '800px',
            overflow: 'hidden',
          },
        },
      }}
    >
      <DialogContent className="add-links-modal">
        <LinkOrganizerAssistant
          isAddPlaylistMode={isAddPlaylistMode}
          onDiscover={ignoreDiscovered}
          onClose={onClose}
        />
      </DialogContent>
    </Dialog>
  );
}
