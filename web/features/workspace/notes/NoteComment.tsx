import AddReactionIcon from '@mui/icons-material/AddReaction';
import DeleteOutlineIcon from '@mui/icons-material/DeleteOutline';
import EditIcon from '@mui/icons-material/Edit';
import ReplyIcon from '@mui/icons-material/Reply';
import { IconButton, TextareaAutosize, Tooltip } from '@mui/material';
import { formatDistanceToNow } from 'date-fns';
import type { FocusEvent, ReactNode } from 'react';
import { useAppSelector } from '../../../data/hooks';
import type { Comment, Thread } from '../../../data/threads/threadRecords';
import { ReactionRow } from '../../../shared/reactions/ReactionRow';
import { CommentPicker } from './CommentPicker';
import { foldedText } from './notesModel';
import type { NotesControls } from './useNotesControls';

function commentAge(createdAt: string | undefined): string {
  if (!createdAt) return '';
  const date = new Date(createdAt);
  if (Number.isNaN(date.getTime())) return '';
  return formatDistanceToNow(date, { addSuffix: true });
}

interface HoverAction {
  label: string;
  icon: ReactNode;
  onClick: () => void;
  /** Marks the button that opens the picker, so pressing it is no press outside the picker. */
  togglesPicker?: boolean;
}

/** The actions of a comment's hover bar: everyone may react and reply, its author edit and delete. */
function hoverActions(thread: Thread, comment: Comment, own: boolean, notes: NotesControls) {
  const actions: HoverAction[] = [
    {
      label: 'Add reaction',
      icon: <AddReactionIcon sx={{ fontSize: 18 }} />,
      onClick: () => notes.togglePicker(comment.id),
      togglesPicker: true,
    },
  ];
  if (own)
    actions.push({
      label: 'Edit',
      icon: <EditIcon sx={{ fontSize: 18 }} />,
      onClick: () => notes.startEdit(comment.id, comment.comment),
    });
  actions.push({
    label: 'Reply',
    icon: <ReplyIcon sx={{ fontSize: 18 }} />,
    onClick: () => notes.setReplyTarget(thread.id),
  });
  if (own)
    actions.push({
      label: 'Delete',
      icon: <DeleteOutlineIcon sx={{ fontSize: 18 }} />,
      onClick: () => notes.setDeletion({ kind: 'comment', id: comment.id }),
    });
  return actions;
}

/** The field and buttons of a comment being edited. */
function CommentEdit({ commentId, notes }: { commentId: string; notes: NotesControls }) {
  return (
    <div className="hub-right-panel-comment-edit">
      <TextareaAutosize
        className="hub-right-panel-input hub-right-panel-note-edit-input"
        aria-label="Edit comment"
        minRows={2}
        maxRows={8}
        autoFocus
        value={notes.editText}
        onChange={(event) => notes.setEditText(event.target.value)}
      />
      <div className="hub-right-panel-comment-edit-actions">
        <button
          type="button"
          className="hub-right-panel-btn hub-right-panel-btn-primary"
          onClick={() => void notes.saveEdit(commentId)}
        >
          Save
        </button>
        <button type="button" className="hub-right-panel-btn" onClick={notes.cancelEdit}>
          Cancel
        </button>
      </div>
    </div>
  );
}

/** One comment of a thread: its author, text (folded when long), reactions, age and hover bar. */
export function NoteComment({
  thread,
  comment,
  notes,
}: {
  thread: Thread;
  comment: Comment;
  notes: NotesControls;
}) {
  const reactions = useAppSelector((state) => state.threads.reactions[comment.id]);
  const waiting = useAppSelector((state) => !!state.threads.reactionLoading[comment.id]);
  const name = comment.user?.name;
  const own = !!notes.userId && notes.userId === comment.user?.id;
  const editing = notes.editedComment === comment.id;
  const barShown = notes.hoveredComment === comment.id && !editing;
  const actions = hoverActions(thread, comment, own, notes);
  const { text, folding } = foldedText(comment.comment ?? '', notes.expanded.has(comment.id));
  const onBlur = (event: FocusEvent<HTMLDivElement>) => {
    if (!event.currentTarget.contains(event.relatedTarget as Node | null))
      notes.hover(comment.id, false);
  };

  return (
    <div
      className="hub-right-panel-msg"
      role="group"
      aria-label={`Comment by ${name || 'User'}`}
      tabIndex={0}
      onMouseEnter={() => notes.hover(comment.id, true)}
      onMouseLeave={() => notes.hover(comment.id, false)}
      onFocus={() => notes.hover(comment.id, true)}
      onBlur={onBlur}
    >
      <div className="hub-right-panel-msg-avatar" aria-hidden="true">
        {name?.charAt(0) || 'U'}
      </div>
      <div className="hub-right-panel-msg-body">
        <div className="hub-right-panel-msg-top-row">
          <span className="hub-right-panel-msg-name">{name || 'User'}</span>
          <div className="hub-right-panel-msg-top-row-right">
            <div
              className={
                barShown
                  ? 'hub-right-panel-msg-hover-bar hub-right-panel-msg-hover-bar-visible'
                  : 'hub-right-panel-msg-hover-bar'
              }
              aria-hidden={!barShown}
            >
              {actions.map((action) => (
                <Tooltip key={action.label} title={action.label}>
                  <IconButton
                    size="small"
                    className="hub-right-panel-hover-bar-icon"
                    aria-label={action.label}
                    data-picker-toggle={action.togglesPicker ? '' : undefined}
                    tabIndex={barShown ? 0 : -1}
                    onClick={action.onClick}
                  >
                    {action.icon}
                  </IconButton>
                </Tooltip>
              ))}
            </div>
          </div>
        </div>
        {editing ? (
          <CommentEdit commentId={comment.id} notes={notes} />
        ) : (
          <>
            <div className="hub-right-panel-msg-text">
              {text}
              {folding === 'folded' && '… '}
              {folding === 'expanded' && ' '}
              {folding !== 'none' && (
                <button
                  type="button"
                  className="hub-right-panel-read-more"
                  onClick={() => notes.toggleExpanded(comment.id)}
                >
                  {folding === 'folded' ? 'Read more' : 'Show less'}
                </button>
              )}
            </div>
            <div className="hub-right-panel-msg-meta-line">
              <ReactionRow
                look="notes"
                reactions={reactions}
                userId={notes.userId}
                waiting={waiting}
                onToggle={(emoji) => void notes.react(comment.id, emoji)}
              />
              <span className="hub-right-panel-msg-time">{commentAge(comment.createdAt)}</span>
            </div>
          </>
        )}
      </div>
      {notes.pickerComment === comment.id && (
        <CommentPicker
          onPick={(emoji) => void notes.react(comment.id, emoji)}
          onClose={notes.closePicker}
        />
      )}
    </div>
  );
}
