import CloseIcon from '@mui/icons-material/Close';
import DeleteIcon from '@mui/icons-material/Delete';
import DragIndicatorIcon from '@mui/icons-material/DragIndicator';
import { Tooltip } from '@mui/material';
import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent } from 'react';
import toast from 'react-hot-toast';
import { useNavigate } from 'react-router';
import { ConfirmationDialog } from '../../../../shared/components/ConfirmationDialog';
import { useAppDispatch, useAppSelector } from '../../../../data/hooks';
import type { Space } from '../../../../data/records';
import { spaceThunks } from '../../../../data/spaces/spaceThunks';
import {
  kindBadge,
  newRow,
  probeAddress,
  probeLinkReachable,
  rowsDiffer,
  rowsOfSpace,
  validateRows,
  type DuplicateMarker,
  type LinkRow,
} from './linkRows';
import { planSave } from './savePlan';

export interface SpaceEditorProps {
  userSpace: Space;
  onDiscover: (links: string[]) => void;
  onCancel: () => void;
}

/** How long a row's URL must stay unchanged before its probe is sent. */
const probeDelayMs = 500;

interface PendingProbe {
  address: string;
  timer: ReturnType<typeof setTimeout>;
  controller: AbortController;
}

const formId = 'space-editor-links';
const noAnswers = new Map<string, { address: string; reachable: boolean }>();

/** The owner's form for the space's name and its ordered list of links. */
export function SpaceEditor({ userSpace, onDiscover, onCancel }: SpaceEditorProps) {
  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  const isSaving = useAppSelector((state) => state.spaces.isLoading);
  const resources = userSpace.resources ?? [];

  const [title, setTitle] = useState(userSpace.title ?? '');
  const [rows, setRows] = useState<LinkRow[]>(() => rowsOfSpace(resources));
  const [marker, setMarker] = useState<DuplicateMarker | null>(null);
  const [dragged, setDragged] = useState<number | null>(null);
  const [isDiscardOpen, setIsDiscardOpen] = useState(false);
  const [isDeleteOpen, setIsDeleteOpen] = useState(false);
  const answers = useRef(new Map<string, { address: string; reachable: boolean }>());
  const probes = useRef(new Map<string, PendingProbe>());
  const containerRef = useRef<HTMLDivElement>(null);

  /** Replaces the rows and validates them: every row, or only those not valid yet. */
  const apply = (validated: { rows: LinkRow[]; marker: DuplicateMarker | null }) => {
    setRows(validated.rows);
    setMarker(validated.marker);
  };
  const update = (next: LinkRow[], which: 'all' | 'invalid', from = marker) =>
    apply(validateRows(next, from, which, answers.current));

  // The rows follow the space record, unless the user has edited them since
  // it was last loaded: a saved title must not take the unsaved links along.
  const [followedSpace, setFollowedSpace] = useState(userSpace);
  const [validatedOnce, setValidatedOnce] = useState(false);
  if (followedSpace !== userSpace) {
    setFollowedSpace(userSpace);
    const edited = rowsDiffer(rows, followedSpace.resources ?? []);
    // Fresh rows have no probe answers yet.
    if (resources.length > 0 && !edited)
      apply(validateRows(rowsOfSpace(resources), marker, 'invalid', noAnswers));
  } else if (!validatedOnce) {
    setValidatedOnce(true);
    if (rows.length > 0) apply(validateRows(rows, marker, 'invalid', noAnswers));
  }

  // Probes follow the rows: one per row still checking, sent after the
  // row's URL has rested; a changed or removed row cancels its own.
  useEffect(() => {
    const pending = probes.current;
    const checking = new Map(
      rows.filter((row) => row.status.isChecking).map((row) => [row.id, probeAddress(row.url)]),
    );
    for (const [id, probe] of pending) {
      if (checking.get(id) !== probe.address) {
        clearTimeout(probe.timer);
        probe.controller.abort();
        pending.delete(id);
      }
    }
    for (const [id, address] of checking) {
      if (!address || pending.has(id)) continue;
      const controller = new AbortController();
      const timer = setTimeout(() => {
        void probeLinkReachable(address, controller.signal).then((reachable) => {
          if (controller.signal.aborted || pending.get(id)?.controller !== controller) return;
          pending.delete(id);
          answers.current.set(id, { address, reachable });
          setRows((current) =>
            current.map((row) =>
              row.id === id && probeAddress(row.url) === address && row.status.isChecking
                ? { ...row, status: { isValid: true, isChecking: false, isAccessible: reachable } }
                : row,
            ),
          );
        });
      }, probeDelayMs);
      pending.set(id, { address, timer, controller });
    }
  }, [rows]);

  useEffect(() => {
    const pending = probes.current;
    return () => {
      for (const probe of pending.values()) {
        clearTimeout(probe.timer);
        probe.controller.abort();
      }
      pending.clear();
    };
  }, []);

  const hasChanges = title.trim() !== (userSpace.title ?? '') || rowsDiffer(rows, resources);
  const hasAnyUrl = rows.some((row) => row.url.trim() !== '');

  const changeRow = (index: number, change: Partial<Pick<LinkRow, 'url' | 'title'>>) => {
    const next = rows.map((row, at) => (at === index ? { ...row, ...change } : row));
    if (change.url !== undefined) update(next, 'all');
    else setRows(next);
  };

  const addRow = () => {
    update([newRow(), ...rows], 'invalid');
    setTimeout(() => {
      const box = containerRef.current;
      box?.scrollTo?.({ top: box.scrollHeight, behavior: 'smooth' });
    }, 0);
  };

  const removeRow = (index: number) => {
    update(
      rows.filter((_, at) => at !== index),
      'invalid',
      null,
    );
  };

  const moveRow = (from: number, to: number) => {
    if (from === to || to < 0 || to >= rows.length) return;
    const next = [...rows];
    const [moved] = next.splice(from, 1);
    next.splice(to, 0, moved!);
    setRows(next);
  };

  const onHandleKey = (index: number) => (event: KeyboardEvent) => {
    if (event.key === 'ArrowUp') moveRow(index, index - 1);
    else if (event.key === 'ArrowDown') moveRow(index, index + 1);
    else return;
    event.preventDefault();
  };

  const save = async (event: FormEvent) => {
    event.preventDefault();
    const plan = planSave(userSpace, title, rows);
    if ('refusal' in plan) {
      toast.error(plan.refusal);
      return;
    }
    // Each save names the revision it was made on, so the back end refuses it once the
    // space has changed elsewhere instead of dropping the links added there.
    let revision = userSpace.revision;
    try {
      for (const data of plan.requests) {
        const saved = await dispatch(
          spaceThunks.updateSpace({
            spaceId: userSpace.id,
            data: revision === undefined ? data : { ...data, revision },
          }),
        ).unwrap();
        revision = saved?.revision;
      }
      toast.success('Update space successfully!');
      onDiscover(plan.urls);
      navigate(`/open-space/${encodeURIComponent(userSpace.id)}`);
    } catch (error) {
      // A refused stale save keeps the edits and says why; reloading shows the latest links.
      toast.error(
        typeof error === 'string' ? error : 'Failed to add links to space. Please try again.',
      );
    }
  };

  const deleteSpace = async () => {
    try {
      await dispatch(spaceThunks.deleteSpace({ spaceId: userSpace.id })).unwrap();
      toast.success('Space deleted successfully!');
      navigate('/');
    } catch {
      toast.error('Failed to delete space. Please try again.');
    }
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
        <form id={formId} onSubmit={(event) => void save(event)} noValidate>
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
                onChange={(change) => changeRow(index, change)}
                onRemove={() => removeRow(index)}
                onHandleKey={onHandleKey(index)}
                onDragStart={() => setDragged(index)}
                onDragOver={() => {
                  if (dragged !== null && dragged !== index) {
                    moveRow(dragged, index);
                    setDragged(index);
                  }
                }}
                onDragEnd={() => setDragged(null)}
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
        onConfirm={() => void deleteSpace()}
        title="Delete Space?"
        message={`Are you sure you want to delete "${userSpace.title || 'this space'}"? This action cannot be undone.`}
        confirmText="Delete"
        cancelText="Cancel"
        type="danger"
      />
    </>
  );
}

interface LinkRowViewProps {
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

function LinkRowView(props: LinkRowViewProps) {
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
