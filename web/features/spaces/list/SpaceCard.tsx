import Article from '@mui/icons-material/Article';
import CheckBox from '@mui/icons-material/CheckBox';
import CheckBoxOutlineBlank from '@mui/icons-material/CheckBoxOutlineBlank';
import Check from '@mui/icons-material/Check';
import Close from '@mui/icons-material/Close';
import Delete from '@mui/icons-material/Delete';
import Edit from '@mui/icons-material/Edit';
import MoreVert from '@mui/icons-material/MoreVert';
import People from '@mui/icons-material/People';
import PushPinOutlined from '@mui/icons-material/PushPinOutlined';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import IconButton from '@mui/material/IconButton';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { format } from 'date-fns';
import { motion } from 'framer-motion';
import {
  memo,
  useRef,
  useState,
  type KeyboardEvent,
  type MouseEvent,
  type SyntheticEvent,
} from 'react';
import { spaceResourceCount, type Space } from '../../../data/records';
import type { RelevanceTier } from '../../../data/ranking/spaceRanking';

export interface SpaceCardProps {
  space: Space;
  onOpen: (spaceId: string) => void;
  onRename: (spaceId: string, title: string) => void;
  onDelete: (spaceId: string) => void;
  relevanceTier?: RelevanceTier;
  selectMode?: boolean;
  isSelected?: boolean;
  onToggleSelect?: (spaceId: string) => void;
  focusActions?: { onUnpin: (spaceId: string) => void };
}

/** The number the card shows beside the people icon: the invitees and the owner. */
export function sharedCount(space: Pick<Space, 'sharingSetting'>): number {
  const users = space.sharingSetting?.sharedUsers;
  return Array.isArray(users) ? users.length + 1 : 1;
}

/** `updatedAt` as "MMM dd, yyyy", or nothing when it cannot be read. */
export function spaceDateText(updatedAt: string | null | undefined): string {
  if (!updatedAt) return '';
  const date = new Date(updatedAt);
  return Number.isNaN(date.getTime()) ? '' : format(date, 'MMM dd, yyyy');
}

const stop = (event: SyntheticEvent) => event.stopPropagation();
const menuIcon = { mr: 1 } as const;

/** The compact card of one space, with its menu, inline rename, delete dialog and selection box. */
export const SpaceCard = memo(function SpaceCard({
  space,
  onOpen,
  onRename,
  onDelete,
  relevanceTier,
  selectMode = false,
  isSelected = false,
  onToggleSelect,
  focusActions,
}: SpaceCardProps) {
  const [menuAnchor, setMenuAnchor] = useState<HTMLElement | null>(null);
  const [isEditing, setIsEditing] = useState(false);
  const [editText, setEditText] = useState(space.title);
  const [deleteOpen, setDeleteOpen] = useState(false);
  // The menu and the dialog are built the first time they open, and kept for their closing transitions.
  const [menuBuilt, setMenuBuilt] = useState(false);
  const [dialogBuilt, setDialogBuilt] = useState(false);

  const toggle = () => onToggleSelect?.(space.id);
  const activate = () => {
    if (selectMode && onToggleSelect) toggle();
    else onOpen(space.id);
  };
  const onCardKey = (event: KeyboardEvent) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      activate();
    }
  };
  const onBoxKey = (event: KeyboardEvent) => {
    event.stopPropagation();
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      toggle();
    }
  };
  const save = () => {
    const title = editText.trim();
    if (title !== space.title) onRename(space.id, title);
    setIsEditing(false);
  };
  const closeMenu = () => setMenuAnchor(null);
  // The editor opens once the menu has gone, so that its field keeps the focus.
  const afterMenu = useRef<(() => void) | null>(null);
  const runAfterMenu = () => {
    afterMenu.current?.();
    afterMenu.current = null;
  };

  const classes = ['compact-space-card'];
  if (selectMode) classes.push('compact-space-card--select-mode');
  if (isSelected) classes.push('compact-space-card--selected');
  const badge =
    relevanceTier === 'high' ? 'On target' : relevanceTier === 'medium' ? 'Related' : null;

  return (
    <motion.div
      className={classes.join(' ')}
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      whileHover={{ scale: 1.02 }}
      onClick={activate}
      onKeyDown={onCardKey}
      tabIndex={0}
      data-space-id={space.id}
    >
      {selectMode && (
        <div
          className="compact-space-card-checkbox"
          role="button"
          tabIndex={0}
          aria-label={isSelected ? 'Deselect' : 'Select'}
          aria-pressed={isSelected}
          onClick={(event) => {
            event.stopPropagation();
            toggle();
          }}
          onKeyDown={onBoxKey}
        >
          {isSelected ? (
            <CheckBox sx={{ fontSize: 22, color: '#06e19e' }} />
          ) : (
            <CheckBoxOutlineBlank sx={{ fontSize: 22, color: 'rgba(255,255,255,0.5)' }} />
          )}
        </div>
      )}
      <div className="card-content">
        {isEditing ? (
          <div className="card-edit-mode" onClick={stop} onKeyDown={stop}>
            <TextField
              size="small"
              fullWidth
              autoFocus
              value={editText}
              onChange={(event) => setEditText(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === 'Enter') save();
              }}
              slotProps={{ htmlInput: { 'aria-label': 'Space title' } }}
            />
            <div className="card-edit-actions">
              <IconButton size="small" aria-label="Save title" onClick={save}>
                <Check fontSize="small" />
              </IconButton>
              <IconButton
                size="small"
                aria-label="Cancel rename"
                onClick={() => setIsEditing(false)}
              >
                <Close fontSize="small" />
              </IconButton>
            </div>
          </div>
        ) : (
          <div className="text-content text-content--one-row">
            <Typography variant="subtitle1" className="space-title" component="span">
              {space.title}
            </Typography>
            {badge && (
              <span className={`relevance-badge relevance-badge--${relevanceTier}`}>{badge}</span>
            )}
            <Typography variant="caption" className="space-date">
              {spaceDateText(space.updatedAt)}
            </Typography>
            <div className="space-stats">
              <Typography variant="caption" className="content-count">
                <Article className="space-stat-icon" />
                {spaceResourceCount(space)}
              </Typography>
              <Typography variant="caption" className="shared-count">
                <People className="space-stat-icon" />
                {sharedCount(space)}
              </Typography>
            </div>
          </div>
        )}
      </div>
      {!isEditing && (
        <IconButton
          size="small"
          className="card-menu-button"
          aria-label={`Space options for ${space.title}`}
          aria-haspopup="menu"
          onClick={(event: MouseEvent<HTMLElement>) => {
            event.stopPropagation();
            setMenuBuilt(true);
            setMenuAnchor(event.currentTarget);
          }}
          onKeyDown={stop}
        >
          <MoreVert />
        </IconButton>
      )}
      {menuBuilt && (
        <Menu
          anchorEl={menuAnchor}
          open={menuAnchor !== null}
          onClose={closeMenu}
          disableRestoreFocus
          slotProps={{ transition: { onExited: runAfterMenu } }}
          onClick={stop}
          onKeyDown={stop}
        >
          {focusActions
            ? [
                <MenuItem
                  key="unpin"
                  onClick={() => {
                    focusActions.onUnpin(space.id);
                    closeMenu();
                  }}
                >
                  <PushPinOutlined fontSize="small" sx={menuIcon} />
                  Unpin
                </MenuItem>,
              ]
            : [
                <MenuItem
                  key="rename"
                  onClick={() => {
                    afterMenu.current = () => setIsEditing(true);
                    closeMenu();
                  }}
                >
                  <Edit fontSize="small" sx={menuIcon} />
                  Rename
                </MenuItem>,
                <MenuItem
                  key="delete"
                  onClick={() => {
                    closeMenu();
                    setDialogBuilt(true);
                    setDeleteOpen(true);
                  }}
                >
                  <Delete fontSize="small" sx={menuIcon} />
                  Delete
                </MenuItem>,
              ]}
        </Menu>
      )}
      {dialogBuilt && (
        <Dialog
          open={deleteOpen}
          onClose={() => setDeleteOpen(false)}
          className="confirmation-dialog delete-dialog"
          onClick={stop}
          onKeyDown={stop}
        >
          <DialogTitle>Confirm: Delete Space</DialogTitle>
          <DialogContent>
            <Typography>Are you sure you want to delete &quot;{space.title}&quot;?</Typography>
            <Typography className="warning-text">This action cannot be undone.</Typography>
          </DialogContent>
          <DialogActions>
            <Button
              variant="outlined"
              className="dialog-button"
              onClick={() => setDeleteOpen(false)}
            >
              Cancel
            </Button>
            <Button
              variant="contained"
              color="error"
              className="dialog-button confirm-button"
              onClick={() => {
                onDelete(space.id);
                setDeleteOpen(false);
              }}
            >
              Delete
            </Button>
          </DialogActions>
        </Dialog>
      )}
    </motion.div>
  );
});
