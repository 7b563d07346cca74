/**
 * The parts a resource card and a list row share: the title editor with its
 * save rules, the Copy/Rename/Delete menu, the delete confirmation, the
 * select-mode check box and the learning-progress box.
 */
import CheckBox from '@mui/icons-material/CheckBox';
import CheckBoxOutlineBlank from '@mui/icons-material/CheckBoxOutlineBlank';
import ContentCopy from '@mui/icons-material/ContentCopy';
import Delete from '@mui/icons-material/Delete';
import Edit from '@mui/icons-material/Edit';
import MoreVert from '@mui/icons-material/MoreVert';
import Button from '@mui/material/Button';
import CircularProgress from '@mui/material/CircularProgress';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import IconButton from '@mui/material/IconButton';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import Typography from '@mui/material/Typography';
import { useMemo, useState, type KeyboardEvent, type MouseEvent, type ReactNode } from 'react';
import toast from 'react-hot-toast';
import { useAppDispatch, useAppSelector } from '../../../data/hooks';
import type { Resource } from '../../../data/records';
import { resourceThunks } from '../../../data/resources/resourceThunks';
import type { ViewType } from '../../../data/analysis/views';
import { openResource } from './openResource';
import { learningProgressOf, type LearningProgress } from './tileRules';

const stop = (event: { stopPropagation: () => void }) => event.stopPropagation();

/** The title buffer of a tile and its save and cancel rules. */
export function useTitleEditing(resource: Resource) {
  const dispatch = useAppDispatch();
  const [editTitle, setEditTitle] = useState(resource.title ?? '');
  const [isEditing, setIsEditing] = useState(false);
  const [isSaving, setIsSaving] = useState(false);

  const saveTitle = async () => {
    const next = editTitle.trim();
    if (next === '') {
      toast.error('Title cannot be empty');
      return;
    }
    if (next === (resource.title ?? '')) {
      setIsEditing(false);
      return;
    }
    setIsSaving(true);
    try {
      await dispatch(
        resourceThunks.updateResource({ resourceId: resource.id, updates: { title: next } }),
      ).unwrap();
      toast.success('Resource updated successfully');
    } catch {
      toast.error('Failed to update resource');
      setEditTitle(resource.title ?? '');
    }
    setIsSaving(false);
    setIsEditing(false);
  };

  const cancelTitleEdit = () => {
    setIsEditing(false);
    setEditTitle(resource.title ?? '');
  };

  return {
    editTitle,
    setEditTitle,
    isEditing,
    isSaving,
    startEditing: () => setIsEditing(true),
    saveTitle,
    cancelTitleEdit,
  };
}

export type TitleEditing = ReturnType<typeof useTitleEditing>;

export function TitleEditor({
  editing,
  keepClicks,
}: {
  editing: TitleEditing;
  /** Keep clicks on the input and buttons from the tile (list rows). */
  keepClicks: boolean;
}) {
  const onClick = keepClicks ? stop : undefined;
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') void editing.saveTitle();
    else if (event.key === 'Escape') editing.cancelTitleEdit();
  };
  return (
    <div className="edit-title-container">
      <input
        className="edit-title-input"
        type="text"
        aria-label="Resource title"
        value={editing.editTitle}
        onChange={(event) => editing.setEditTitle(event.target.value)}
        onKeyDown={onKeyDown}
        onClick={onClick}
        autoFocus
      />
      <div className="edit-actions">
        <button
          type="button"
          disabled={editing.isSaving}
          onClick={(event) => {
            onClick?.(event);
            void editing.saveTitle();
          }}
        >
          Save
        </button>
        <button
          type="button"
          onClick={(event) => {
            onClick?.(event);
            editing.cancelTitleEdit();
          }}
        >
          Cancel
        </button>
      </div>
    </div>
  );
}

/** Copy, Rename and Delete behind a small menu button; clicks never reach the tile. */
export function TileMenu({
  link,
  onRename,
  onDelete,
  buttonClassName,
  title,
}: {
  link: string;
  onRename: () => void;
  onDelete: () => void;
  buttonClassName?: string;
  title: string;
}) {
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const close = () => setAnchor(null);
  const copy = async () => {
    close();
    if (!link) return;
    try {
      await navigator.clipboard.writeText(link);
      toast.success('Link copied to clipboard');
    } catch {
      toast.error('Failed to copy link');
    }
  };
  return (
    <>
      <IconButton
        size="small"
        className={buttonClassName}
        aria-label={`Actions for ${title}`}
        aria-haspopup="menu"
        onClick={(event: MouseEvent<HTMLElement>) => {
          event.stopPropagation();
          setAnchor(event.currentTarget);
        }}
      >
        <MoreVert />
      </IconButton>
      {anchor !== null ? (
        <Menu anchorEl={anchor} open onClose={close} onClick={stop}>
          <MenuItem onClick={() => void copy()}>
            <ContentCopy fontSize="small" sx={{ mr: 1 }} />
            Copy
          </MenuItem>
          <MenuItem
            onClick={() => {
              close();
              onRename();
            }}
          >
            <Edit fontSize="small" sx={{ mr: 1 }} />
            Rename
          </MenuItem>
          <MenuItem
            onClick={() => {
              close();
              onDelete();
            }}
          >
            <Delete fontSize="small" sx={{ mr: 1 }} />
            Delete
          </MenuItem>
        </Menu>
      ) : null}
    </>
  );
}

export function DeleteResourceDialog({
  open,
  onClose,
  titleBuffer,
  onConfirm,
}: {
  open: boolean;
  onClose: () => void;
  titleBuffer: string;
  onConfirm: () => Promise<unknown>;
}) {
  if (!open) return null;
  return <OpenDeleteDialog onClose={onClose} titleBuffer={titleBuffer} onConfirm={onConfirm} />;
}

/** The dialog itself, built only while it is open: a page of cards keeps none of them. */
function OpenDeleteDialog({
  onClose,
  titleBuffer,
  onConfirm,
}: {
  onClose: () => void;
  titleBuffer: string;
  onConfirm: () => Promise<unknown>;
}) {
  const isLoading = useAppSelector((state) => state.spaces.isLoading);
  const confirm = async () => {
    try {
      await onConfirm();
    } finally {
      onClose();
    }
  };
  return (
    <Dialog open onClose={onClose} onClick={stop}>
      <DialogTitle>Confirm: Delete Resource</DialogTitle>
      <DialogContent>
        <Typography>Are you sure you want to delete &quot;{titleBuffer}&quot;?</Typography>
      </DialogContent>
      <DialogActions>
        <Button variant="outlined" className="dialog-button" onClick={onClose} disabled={isLoading}>
          Cancel
        </Button>
        <Button
          variant="contained"
          color="error"
          disabled={isLoading}
          startIcon={isLoading ? <CircularProgress size={20} color="inherit" /> : undefined}
          onClick={() => void confirm().catch(() => undefined)}
        >
          {isLoading ? 'Deleting...' : 'Delete'}
        </Button>
      </DialogActions>
    </Dialog>
  );
}

export function SelectCheckbox({
  className,
  selected,
  onToggle,
  iconSize,
  idleColor,
}: {
  className: string;
  selected: boolean;
  onToggle: () => void;
  iconSize: number;
  idleColor: string;
}) {
  return (
    <div
      className={className}
      role="button"
      tabIndex={0}
      aria-label={selected ? 'Deselect' : 'Select'}
      aria-pressed={selected}
      onClick={(event) => {
        event.stopPropagation();
        onToggle();
      }}
      onKeyDown={(event) => {
        if (event.key !== 'Enter' && event.key !== ' ') return;
        event.preventDefault();
        event.stopPropagation();
        onToggle();
      }}
    >
      {selected ? (
        <CheckBox sx={{ color: '#06e19e', fontSize: iconSize }} />
      ) : (
        <CheckBoxOutlineBlank sx={{ color: idleColor, fontSize: iconSize }} />
      )}
    </div>
  );
}

export function LearningProgressBox({ progress }: { progress: LearningProgress }) {
  let content: ReactNode;
  if (progress.known && progress.total > 0) {
    content = (
      <>
        <div className="progress-bar">
          <div className="progress-fill" style={{ width: `${progress.progressPercentage}%` }} />
        </div>
        <span className="progress-label">
          {progress.learned}/{progress.total} learned
        </span>
      </>
    );
  } else {
    content = <span className="progress-label no-progress">No learning progress yet</span>;
  }
  return <div className="learning-progress">{content}</div>;
}

export interface TileOptions {
  onDelete: (resourceId: string) => Promise<unknown>;
  setViewType: (view: ViewType) => void;
  setSelectedLink?: (link: string) => void;
  onResourceSelect?: (resourceId: string) => void;
  selectMode: boolean;
  /** The class of the menu button, when the tile names it. */
  menuButtonClassName?: string;
}

/**
 * What a card and a row do alike: the title editing, the learning progress,
 * opening the resource, and the menu with its delete confirmation.
 */
export function useResourceTile(resource: Resource, options: TileOptions) {
  const editing = useTitleEditing(resource);
  const [isDeleteDialogOpen, setDeleteDialogOpen] = useState(false);
  const learningProgress = useMemo(
    () => learningProgressOf(resource.learningCounts),
    [resource.learningCounts],
  );
  const { onDelete, setViewType, setSelectedLink, onResourceSelect, selectMode } = options;
  const open = () =>
    openResource(resource, {
      selectMode,
      onResourceSelect,
      setSelectedLink,
      setViewType,
    });
  const menu = (
    <TileMenu
      link={resource.link ?? ''}
      title={resource.title ?? ''}
      buttonClassName={options.menuButtonClassName}
      onRename={editing.startEditing}
      onDelete={() => setDeleteDialogOpen(true)}
    />
  );
  const deleteDialog = (
    <DeleteResourceDialog
      open={isDeleteDialogOpen}
      onClose={() => setDeleteDialogOpen(false)}
      titleBuffer={editing.editTitle}
      onConfirm={() => onDelete(resource.id)}
    />
  );
  return { editing, learningProgress, open, menu, deleteDialog };
}
