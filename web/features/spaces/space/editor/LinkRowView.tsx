import DeleteIcon from '@mui/icons-material/Delete';
import DragIndicatorIcon from '@mui/icons-material/DragIndicator';
import { Tooltip } from '@mui/material';
import type { KeyboardEvent } from 'react';
import { kindBadge, type LinkRow } from './linkRows';

export interface LinkRowViewProps {
  row: LinkRow;
  index: number;
  isDragged: boolean;
  canRemove: boolean;
  showDuplicate: boolean;
  onChange: (change: Partial<Pick<LinkRow, 'url' | 'title'>>) => void;
  onRemove: () => void;
  onHandleKey: (event: KeyboardEvent) => void;
  onDragStart: () => void;
  onDragOver: () => void;
  onDragEnd: () => void;
}

/** One row of the editor: drag handle, title, URL with its kind and check mark, remove. */
export function LinkRowView(props: LinkRowViewProps) {
  const { row, index, isDragged, canRemove, showDuplicate, onChange, onRemove } = props;
  const { status } = row;
  const blank = row.url.trim() === '';
  // A valid link that is never probed (a local address) is marked neither way.
  const unprobed = status.isValid && !status.isChecking && status.isAccessible === undefined;
  const inputClass =
    blank || unprobed
      ? 'link-input'
      : status.isValid && status.isAccessible
        ? 'link-input valid'
        : 'link-input invalid';
  const badge = blank ? null : kindBadge(row.url);
  const unreachable = status.isValid && status.isAccessible === false;
  const cancelDrag = (event: { preventDefault: () => void; stopPropagation: () => void }) => {
    event.preventDefault();
    event.stopPropagation();
  };

  return (
    <div
      className={`resource-row-wrapper${isDragged ? ' dragging' : ''}`}
      onDragOver={(event) => {
        event.preventDefault();
        props.onDragOver();
      }}
      data-row-index={index}
    >
      <div className="link-input-container">
        <div className="input-row">
          <Tooltip title="Drag to reorder">
            <span
              className="drag-handle"
              draggable
              role="button"
              tabIndex={0}
              aria-label={`Drag to reorder link ${index + 1}`}
              onDragStart={(event) => {
                event.dataTransfer.effectAllowed = 'move';
                event.dataTransfer.setData('text/plain', String(index));
                props.onDragStart();
              }}
              onDragEnd={props.onDragEnd}
              onKeyDown={props.onHandleKey}
            >
              <DragIndicatorIcon />
            </span>
          </Tooltip>
          <input
            className="title-input"
            placeholder="Title (optional)"
            aria-label={`Title of link ${index + 1}`}
            value={row.title}
            onChange={(event) => onChange({ title: event.target.value })}
            onDragStart={cancelDrag}
          />
          <div className="link-input-wrapper">
            {badge && <span className={`type-badge-inline ${badge.modifier}`}>{badge.label}</span>}
            <input
              className={inputClass}
              placeholder="URL (required)"
              aria-label={`URL of link ${index + 1}`}
              aria-invalid={!blank && !status.isValid ? true : undefined}
              value={row.url}
              onChange={(event) => onChange({ url: event.target.value })}
              onDragStart={cancelDrag}
            />
            <span
              className="status-indicator"
              role="status"
              aria-label={
                status.isChecking
                  ? 'Checking link'
                  : status.isValid && status.isAccessible
                    ? 'Link reachable'
                    : unreachable
                      ? 'Link not reachable; it is saved anyway'
                      : !blank && !status.isValid
                        ? 'Link not valid'
                        : undefined
              }
            >
              {status.isChecking ? (
                <span className="checking">⋯</span>
              ) : status.isValid && status.isAccessible ? (
                <span className="valid">✓</span>
              ) : unreachable || (!blank && !status.isValid) ? (
                <span className="invalid">✕</span>
              ) : null}
            </span>
          </div>
          {canRemove && (
            <Tooltip title="Remove resource">
              <button
                type="button"
                className="remove-link-button"
                aria-label={`Remove link ${index + 1}`}
                onClick={onRemove}
              >
                <DeleteIcon fontSize="inherit" />
              </button>
            </Tooltip>
          )}
        </div>
      </div>
      {showDuplicate && <div className="duplicate-error">This URL already exists</div>}
    </div>
  );
}
