import MoreVertIcon from '@mui/icons-material/MoreVert';
import SendIcon from '@mui/icons-material/Send';
import { CircularProgress, IconButton, Menu, MenuItem } from '@mui/material';
import {
  lazy,
  Suspense,
  useEffect,
  useRef,
  useState,
  type FormEvent,
  type KeyboardEvent,
  type SyntheticEvent,
} from 'react';
import { selectCurrentUser, useAppDispatch, useAppSelector } from '../../../app/hooks';
import { getInitial } from '../../../data/links/linkKinds';
import type { Comment, Reaction } from '../../../data/threads/threadRecords';
import { threadThunks } from '../../../data/threads/threadThunks';
import { formatCommentAge } from './formatCommentAge';

const EmojiPicker = lazy(() => import('./EmojiPicker'));

export interface ThreadCommentsProps {
  threadId?: string;
  comments: Comment[];
  onAddComment: (threadId: string, text: string, createdBy: string) => unknown;
  onEditComment: (commentId: string, text: string) => unknown;
  onDeleteComment: (commentId: string) => unknown;
  isLoading: boolean;
}

/** For each emoji of a comment's reactions, in order of first appearance, how many gave it. */
export function reactionSummary(reactions: Reaction[] | undefined): [string, number][] {
  const counts = new Map<string, number>();
  for (const reaction of reactions ?? [])
    counts.set(reaction.emoji, (counts.get(reaction.emoji) ?? 0) + 1);
  return [...counts];
}

function stop(event: SyntheticEvent) {
  event.stopPropagation();
}

/** The comments of one pin's thread, their reactions and the form for a new one. */
export function ThreadComments({
  threadId = '',
  comments,
  onAddComment,
  onEditComment,
  onDeleteComment,
  isLoading,
}: ThreadCommentsProps) {
  const dispatch = useAppDispatch();
  const user = useAppSelector(selectCurrentUser);
  const reactions = useAppSelector((state) => state.threads.reactions);
  const reactionLoading = useAppSelector((state) => state.threads.reactionLoading);
  const [draft, setDraft] = useState('');
  const [pickerFor, setPickerFor] = useState<string | null>(null);
  const [editing, setEditing] = useState<string | null>(null);
  const [editText, setEditText] = useState('');
  const [menu, setMenu] = useState<{ anchor: HTMLElement; commentId: string } | null>(null);
  const picker = useRef<HTMLDivElement>(null);

  useEffect(() => {
    for (const comment of comments)
      if (comment.id) void dispatch(threadThunks.getReactions({ commentId: comment.id }));
  }, [comments, dispatch]);

  useEffect(() => {
    if (!pickerFor) return;
    const closeOutside = (event: MouseEvent) => {
      if (!picker.current?.contains(event.target as Node)) setPickerFor(null);
    };
    document.addEventListener('mousedown', closeOutside);
    return () => document.removeEventListener('mousedown', closeOutside);
  }, [pickerFor]);

  const toggle = (commentId: string, emoji: string) => {
    if (!user?.id || !user.name) return;
    const mine = reactions[commentId]?.find(
      (reaction) => reaction.emoji === emoji && reaction.userId === user.id,
    );
    if (mine) void dispatch(threadThunks.removeReaction({ reactionId: mine.id, commentId }));
    else void dispatch(threadThunks.addReaction({ commentId, emoji, userName: user.name }));
  };

  const submit = (event?: FormEvent) => {
    event?.preventDefault();
    const text = draft.trim();
    if (!text || !threadId || !user?.id) return;
    onAddComment(threadId, text, user.id);
    setDraft('');
  };

  const saveEdit = () => {
    const text = editText.trim();
    if (!text || !editing) return;
    onEditComment(editing, text);
    setEditing(null);
  };

  const onEditKey = (event: KeyboardEvent) => {
    event.stopPropagation();
    if (event.key === 'Escape') setEditing(null);
  };

  return (
    <div
      className="thread-comment nodrag nowheel"
      onClick={stop}
      onDoubleClick={stop}
      onMouseDown={stop}
    >
      <ul className="comment-box">
        {comments.map((comment) => {
          const summary = reactionSummary(reactions[comment.id]);
          const own = !!user?.id && comment.user?.id === user.id;
          const waiting = !!reactionLoading[comment.id];
          const name = comment.user?.name ?? '';
          return (
            <li key={comment.id} className="comment-item" onClick={() => setPickerFor(null)}>
              <div className="comment-main">
                <div className="comment-content">
                  <div className="comment-header">
                    <div className="avatar pink" aria-hidden="true">
                      {getInitial(name)}
                    </div>
                    <div className="user-info">
                      <span className="name">{name}</span>
                      <span className="time">{formatCommentAge(comment.createdAt)}</span>
                    </div>
                  </div>
                  {editing === comment.id ? (
                    <div className="comment-edit-container">
                      <textarea
                        className="comment-edit-input"
                        aria-label="Edit comment"
                        autoFocus
                        value={editText}
                        onChange={(event) => setEditText(event.target.value)}
                        onKeyDown={onEditKey}
                      />
                      <div className="comment-edit-actions">
                        <button type="button" className="comment-edit-btn save" onClick={saveEdit}>
                          Save
                        </button>
                        <button
                          type="button"
                          className="comment-edit-btn cancel"
                          onClick={() => setEditing(null)}
                        >
                          Cancel
                        </button>
                      </div>
                    </div>
                  ) : (
                    <div className="comment-body">{comment.comment}</div>
                  )}
                </div>
                <div className="comment-tools">
                  <button
                    type="button"
                    className="add-reaction"
                    aria-label="Add reaction"
                    onClick={(event) => {
                      event.stopPropagation();
                      setPickerFor(pickerFor === comment.id ? null : comment.id);
                    }}
                  >
                    😊
                  </button>
                  {own && editing !== comment.id && (
                    <IconButton
                      size="small"
                      className="comment-menu-button"
                      aria-label="Comment options"
                      onClick={(event) => {
                        event.stopPropagation();
                        setMenu({ anchor: event.currentTarget, commentId: comment.id });
                      }}
                    >
                      <MoreVertIcon fontSize="small" />
                    </IconButton>
                  )}
                </div>
              </div>
              <div className="reaction-bar">
                {summary.map(([emoji, count]) => (
                  <button
                    type="button"
                    key={emoji}
                    className={waiting ? 'reaction reaction--waiting' : 'reaction'}
                    aria-label={`${emoji} ${count}`}
                    onClick={(event) => {
                      event.stopPropagation();
                      toggle(comment.id, emoji);
                    }}
                  >
                    <span className="reaction-emoji">{emoji}</span>
                    {count}
                  </button>
                ))}
              </div>
              {pickerFor === comment.id && (
                <div className="emoji-picker-container" ref={picker} onClick={stop}>
                  <Suspense fallback={<CircularProgress size={20} />}>
                    <EmojiPicker
                      onEmojiSelect={(emoji) => {
                        toggle(comment.id, emoji.native);
                        setPickerFor(null);
                      }}
                      onClickOutside={() => setPickerFor(null)}
                    />
                  </Suspense>
                </div>
              )}
            </li>
          );
        })}
      </ul>
      <form className="comment-form" onSubmit={submit}>
        <div className="comment-input-container">
          <input
            className="comment-input"
            aria-label="Add a comment"
            placeholder="Add a comment..."
            value={draft}
            onChange={(event) => setDraft(event.target.value)}
            onKeyDown={stop}
          />
          <div className="comment-actions">
            <button type="submit" className="send-button-comment" aria-label="Send comment">
              {isLoading ? (
                <CircularProgress size={20} color="inherit" />
              ) : (
                <SendIcon className="send-icon" />
              )}
            </button>
          </div>
        </div>
      </form>
      <Menu
        anchorEl={menu?.anchor ?? null}
        open={!!menu}
        onClose={() => setMenu(null)}
        onClick={stop}
      >
        <MenuItem
          onClick={() => {
            const comment = comments.find((candidate) => candidate.id === menu?.commentId);
            if (comment) {
              setEditing(comment.id);
              setEditText(comment.comment);
            }
            setMenu(null);
          }}
        >
          Edit
        </MenuItem>
        <MenuItem
          onClick={() => {
            if (menu) onDeleteComment(menu.commentId);
            setMenu(null);
          }}
        >
          Delete
        </MenuItem>
      </Menu>
    </div>
  );
}
