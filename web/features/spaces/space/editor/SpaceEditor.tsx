import CloseIcon from '@mui/icons-material/Close';
import DeleteIcon from '@mui/icons-material/Delete';
import { Tooltip } from '@mui/material';
import { useRef, useState } from 'react';
import { ConfirmationDialog } from '../../../../shared/components/ConfirmationDialog';
import { useAppSelector } from '../../../../data/hooks';
import type { Space } from '../../../../data/records';
import { rowsDiffer } from './linkRows';
import { LinkRowView } from './LinkRowView';
import { useLinkRows } from './useLinkRows';
import { useSpaceEditorSave } from './useSpaceEditorSave';

export interface SpaceEditorProps {
  userSpace: Space;
  onDiscover: (links: string[]) => void;
  onCancel: () => void;
}

const formId = 'space-editor-links';

/** The owner's form for the space's name and its ordered list of links. */
export function SpaceEditor({ userSpace, onDiscover, onCancel }: SpaceEditorProps) {
  const spacesBusy = useAppSelector((state) => state.spaces.isLoading);
  const resources = userSpace.resources ?? [];

  const [title, setTitle] = useState(userSpace.title ?? '');
  const links = useLinkRows(userSpace);
  const { rows, marker, dragged } = links;
  const { save, deleteSpace, busy } = useSpaceEditorSave(userSpace, title, rows, onDiscover);
  const isSaving = busy || spacesBusy;
  const [isDiscardOpen, setIsDiscardOpen] = useState(false);
  const [isDeleteOpen, setIsDeleteOpen] = useState(false);
  const containerRef = useRef<HTMLDivElement>(null);

  const hasChanges = title.trim() !== (userSpace.title ?? '') || rowsDiffer(rows, resources);
  const hasAnyUrl = rows.some((row) => row.url.trim() !== '');

  const addRow = () => {
    links.addRow();
    setTimeout(() => {
      const box = containerRef.current;
      box?.scrollTo?.({ top: box.scrollHeight, behavior: 'smooth' });
    }, 0);
  };

  return (
    <>
      <div className="content-link-input">
        <div className="space-header">
          <div className="header-content">
            <h2>Edit Space</h2>
            <div className="header-actions-Space">
              <Tooltip title={isSaving ? 'Saving...' : 'Save space'}>
                <span>
                  <button
                    type="submit"
                    form={formId}
                    className="save-button-small"
                    disabled={isSaving || !hasAnyUrl}
                  >
                    <span className="save-button-text">{isSaving ? 'Saving...' : 'Save'}</span>
                  </button>
                </span>
              </Tooltip>
              <Tooltip title="Delete space">
                <button
                  type="button"
                  className="delete-button-small"
                  aria-label="Delete space"
                  onClick={() => setIsDeleteOpen(true)}
                >
                  <DeleteIcon />
                </button>
              </Tooltip>
              <Tooltip title="Cancel and close">
                <button
                  type="button"
                  className="close-button"
                  aria-label="Cancel and close"
                  onClick={() => (hasChanges ? setIsDiscardOpen(true) : onCancel())}
                >
                  <CloseIcon />
                </button>
              </Tooltip>
            </div>
          </div>
          <div className="space-title-input">
            <input
              className="title-input"
              placeholder="Your Space Name"
              aria-label="Space name"
              value={title}
              onChange={(event) => setTitle(event.target.value)}
            />
          </div>
        </div>
        <p className="description">
          Resource links (e.g. youtubes, pdf, webpages, social media etc.)
        </p>
        <form id={formId} onSubmit={save} noValidate>
          <div className="resources-form-container" ref={containerRef}>
            <button type="button" className="add-more-button" onClick={addRow}>
              Add more links
            </button>
            {rows.map((row, index) => (
              <LinkRowView
                key={row.id}
                row={row}
                index={index}
                isDragged={dragged === index}
                canRemove={rows.length > 1}
                showDuplicate={marker?.index === index}
                onChange={(change) => links.changeRow(index, change)}
                onRemove={() => links.removeRow(index)}
                onHandleKey={links.onHandleKey(index)}
                onDragStart={() => links.setDragged(index)}
                onDragOver={() => links.dragOver(index)}
                onDragEnd={() => links.setDragged(null)}
              />
            ))}
          </div>
        </form>
      </div>
      <ConfirmationDialog
        isOpen={isDiscardOpen}
        onClose={() => setIsDiscardOpen(false)}
        onConfirm={onCancel}
        title="Discard Unsaved Changes?"
        message="You have unsaved changes. Are you sure you want to discard them?"
        confirmText="Discard"
        cancelText="Continue Editing"
        type="danger"
      />
      <ConfirmationDialog
        isOpen={isDeleteOpen}
        onClose={() => setIsDeleteOpen(false)}
        onConfirm={deleteSpace}
        title="Delete Space?"
        message={`Are you sure you want to delete "${userSpace.title || 'this space'}"? This action cannot be undone.`}
        confirmText="Delete"
        cancelText="Cancel"
        type="danger"
      />
    </>
  );
}
