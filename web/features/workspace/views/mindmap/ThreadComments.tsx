import MoreVertIcon from '@mui/icons-material/MoreVert';
import SendIcon from '@mui/icons-material/Send';
import { CircularProgress, IconButton, Menu, MenuItem } from '@mui/material';
import {
  useEffect,
  useRef,
  useState,
  type FormEvent,
  type KeyboardEvent,
  type SyntheticEvent,
} from 'react';
import { selectCurrentUser, useAppDispatch, useAppSelector } from '../../../../data/hooks';
import { getInitial } from '../../../../data/links/linkKinds';
import type { Comment } from '../../../../data/threads/threadRecords';
import { threadThunks } from '../../../../data/threads/threadThunks';
import { EmojiPicker } from '../../../../shared/reactions/EmojiPicker';
import { ReactionRow } from '../../../../shared/reactions/ReactionRow';
import { toggleReaction } from '../../../../shared/reactions/toggleReaction';
import { formatCommentAge } from './formatCommentAge';

export interface ThreadCommentsProps {
  threadId?: string;
  comments: Comment[];
  onAddComment: (threadId: string, text: string, createdBy: string) => unknown;
  onEditComment: (commentId: string, text: string) => unknown;
  onDeleteComment: (commentId: string) => unknown;
  isLoading: boolean;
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

  const toggle = (commentId: string, emoji: string) =>
    void toggleReaction(dispatch, commentId, reactions[commentId], emoji, user);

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
          const own = !!user?.id && comment.user?.id === user.id;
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
              <ReactionRow
                look="map"
                reactions={reactions[comment.id]}
                userId={user?.id}
                waiting={!!reactionLoading[comment.id]}
                onToggle={(emoji) => toggle(comment.id, emoji)}
              />
              {pickerFor === comment.id && (
                <div className="emoji-picker-container" ref={picker} onClick={stop}>
                  <EmojiPicker
                    look="map"
                    onEmojiSelect={(emoji) => {
                      toggle(comment.id, emoji.native);
                      setPickerFor(null);
                    }}
                    onClickOutside={() => setPickerFor(null)}
                  />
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
