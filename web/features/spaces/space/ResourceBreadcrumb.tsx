import CheckIcon from '@mui/icons-material/Check';
import CloseIcon from '@mui/icons-material/Close';
import ContentCopyIcon from '@mui/icons-material/ContentCopy';
import DeleteOutlineIcon from '@mui/icons-material/DeleteOutline';
import EditIcon from '@mui/icons-material/Edit';
import OpenInNewIcon from '@mui/icons-material/OpenInNew';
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
import toast from 'react-hot-toast';
import { openOutside } from '../../../shared/host/openFailures';
import type { ResourceTitleEdit } from './useResourceEdits';

/** The open resource as the header shows it. */
export interface HeaderResource {
  title: string | null;
  link: string | null;
  titleEdit: ResourceTitleEdit;
  /** Deletes the resource after a confirmation; absent when the viewer may not. */
  onDelete?: () => void;
}

const dialogPaper = { sx: { backgroundColor: '#1a1a1a', color: '#fff' } };

/** "← space > resource title", with the title's editor and its actions. */
export function ResourceBreadcrumb({
  spaceName,
  resource,
  onBack,
}: {
  spaceName: string | null;
  resource: HeaderResource;
  onBack: () => void;
}) {
  const { title, titleEdit } = resource;
  const [isDeleteOpen, setIsDeleteOpen] = useState(false);
  return (
    <>
      <div className="map-header-breadcrumb">
        <Tooltip title="Back to Home" describeChild>
          <button type="button" className="map-header-breadcrumb-space" onClick={onBack}>
            <span className="map-header-breadcrumb-space-icon" aria-hidden="true">
              ←
            </span>
            {spaceName || 'Space'}
          </button>
        </Tooltip>
        {(title != null || titleEdit.isEditing) && (
          <>
            <span className="map-header-breadcrumb-sep">&gt;</span>
            {titleEdit.isEditing ? (
              <TitleEditor edit={titleEdit} />
            ) : (
              <div className="map-header-breadcrumb-title-wrap">
                <Tooltip title={title ?? ''}>
                  <span className="map-header-breadcrumb-title">{title}</span>
                </Tooltip>
                {titleEdit.canEdit && (
                  <Tooltip title="Edit title">
                    <IconButton
                      size="small"
                      className="map-header-title-action-btn map-header-edit-title-btn"
                      aria-label="Edit title"
                      onClick={titleEdit.onStart}
                    >
                      <EditIcon sx={{ fontSize: 16 }} />
                    </IconButton>
                  </Tooltip>
                )}
                {resource.link && (
                  <LinkActions
                    link={resource.link}
                    onDelete={resource.onDelete && (() => setIsDeleteOpen(true))}
                  />
                )}
              </div>
            )}
          </>
        )}
      </div>
      <DeleteResourceDialog
        open={isDeleteOpen}
        onClose={() => setIsDeleteOpen(false)}
        onDelete={() => {
          setIsDeleteOpen(false);
          resource.onDelete?.();
        }}
      />
    </>
  );
}

function TitleEditor({ edit }: { edit: ResourceTitleEdit }) {
  return (
    <div className="map-header-title-edit">
      <input
        className="map-header-title-input"
        value={edit.value}
        aria-label="Edit resource title"
        autoFocus
        onChange={(event) => edit.onChange(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') edit.onSave();
          else if (event.key === 'Escape') edit.onCancel();
        }}
      />
      <IconButton
        size="small"
        className="map-header-title-edit-btn save"
        aria-label="Save title"
        onClick={edit.onSave}
      >
        <CheckIcon fontSize="small" />
      </IconButton>
      <IconButton
        size="small"
        className="map-header-title-edit-btn cancel"
        aria-label="Cancel"
        onClick={edit.onCancel}
      >
        <CloseIcon fontSize="small" />
      </IconButton>
    </div>
  );
}

function LinkActions({ link, onDelete }: { link: string; onDelete?: () => void }) {
  const copyLink = async () => {
    try {
      await navigator.clipboard.writeText(link);
      toast.success('Link copied to clipboard');
    } catch {
      toast.error('Failed to copy link');
    }
  };
  return (
    <span className="map-header-title-actions">
      <Tooltip title="Copy link">
        <IconButton
          size="small"
          className="map-header-title-action-btn"
          aria-label="Copy link"
          onClick={() => void copyLink()}
        >
          <ContentCopyIcon sx={{ fontSize: 16 }} />
        </IconButton>
      </Tooltip>
      <Tooltip title="Open in new tab">
        <IconButton
          size="small"
          className="map-header-title-action-btn"
          aria-label="Open in new tab"
          onClick={() => void openOutside(link)}
        >
          <OpenInNewIcon sx={{ fontSize: 16 }} />
        </IconButton>
      </Tooltip>
      {onDelete && (
        <Tooltip title="Delete resource">
          <IconButton
            size="small"
            className="map-header-title-action-btn"
            aria-label="Delete resource"
            sx={{ color: 'rgba(255,80,80,0.7)', '&:hover': { color: '#ff4444' } }}
            onClick={onDelete}
          >
            <DeleteOutlineIcon sx={{ fontSize: 16 }} />
          </IconButton>
        </Tooltip>
      )}
    </span>
  );
}

function DeleteResourceDialog(props: { open: boolean; onClose: () => void; onDelete: () => void }) {
  return (
    <Dialog open={props.open} onClose={props.onClose} slotProps={{ paper: dialogPaper }}>
      <DialogTitle>Delete Resource</DialogTitle>
      <DialogContent>
        <DialogContentText sx={{ color: 'rgba(255,255,255,0.8)' }}>
          Are you sure you want to delete this resource? This cannot be undone.
        </DialogContentText>
      </DialogContent>
      <DialogActions>
        <Button sx={{ color: 'rgba(255,255,255,0.8)' }} onClick={props.onClose}>
          Cancel
        </Button>
        <Button color="error" variant="contained" onClick={props.onDelete}>
          Delete
        </Button>
      </DialogActions>
    </Dialog>
  );
}
