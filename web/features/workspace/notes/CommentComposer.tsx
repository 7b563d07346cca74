import ArrowUpwardIcon from '@mui/icons-material/ArrowUpward';
import { CircularProgress, Tooltip } from '@mui/material';
import { useRef, useState, type KeyboardEvent } from 'react';

export interface CommentComposerProps {
  replyingToThreadId: string | null;
  setReplyingToThreadId: (threadId: string | null) => void;
  handleAddComment: (threadId: string, text: string) => unknown;
  handleCreateThreadWithComment: (text: string) => unknown;
  loading: boolean;
}

/** The field under the notes: a new note, or a reply to the thread chosen with "Reply". */
export function CommentComposer({
  replyingToThreadId,
  setReplyingToThreadId,
  handleAddComment,
  handleCreateThreadWithComment,
  loading,
}: CommentComposerProps) {
  const [text, setText] = useState('');
  const field = useRef<HTMLTextAreaElement>(null);
  const trimmed = text.trim();

  const send = () => {
    if (!trimmed) return;
    if (replyingToThreadId) void handleAddComment(replyingToThreadId, trimmed);
    else void handleCreateThreadWithComment(trimmed);
    setText('');
    setReplyingToThreadId(null);
    field.current?.focus();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== 'Enter' || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    send();
  };

  return (
    <div className="hub-right-panel-composer">
      {replyingToThreadId && (
        <div className="hub-right-panel-composer-context">
          Replying to thread{' '}
          <button
            type="button"
            className="hub-right-panel-composer-clear"
            onClick={() => {
              setReplyingToThreadId(null);
              setText('');
            }}
          >
            Clear
          </button>
        </div>
      )}
      <div className="hub-right-panel-composer-input-row">
        <textarea
          ref={field}
          rows={3}
          className="hub-right-panel-reply-input hub-right-panel-note-input"
          aria-label={replyingToThreadId ? 'Reply' : 'New note'}
          placeholder={
            replyingToThreadId ? 'Click Reply on a message to add a comment' : 'Add a note...'
          }
          value={text}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={onKeyDown}
        />
        <Tooltip title="Send (Enter). Shift+Enter for new line">
          <span>
            <button
              type="button"
              className="hub-right-panel-send-btn"
              aria-label="Send comment"
              disabled={!trimmed || loading}
              onClick={send}
            >
              {loading ? (
                <CircularProgress size={20} color="inherit" />
              ) : (
                <ArrowUpwardIcon sx={{ fontSize: 20 }} />
              )}
            </button>
          </span>
        </Tooltip>
      </div>
    </div>
  );
}
