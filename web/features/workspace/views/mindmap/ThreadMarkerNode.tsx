import CheckCircleOutlineIcon from '@mui/icons-material/CheckCircleOutline';
import CloseIcon from '@mui/icons-material/Close';
import MoreHorizIcon from '@mui/icons-material/MoreHoriz';
import { IconButton, Popover } from '@mui/material';
import type { NodeProps } from '@xyflow/react';
import { memo, useState, type SyntheticEvent } from 'react';
import { selectCurrentUser, useAppSelector } from '../../../../data/hooks';
import type { PinNode } from './pins';
import { ThreadComments } from './ThreadComments';

function stop(event: SyntheticEvent) {
  event.stopPropagation();
}

/** The letter on a pin: the first one of the name of its last comment's author, or "T". */
export function pinLetter(comments: { user?: { name?: string } }[] | undefined): string {
  const name = comments?.[comments.length - 1]?.user?.name;
  return name ? Array.from(name)[0]!.toUpperCase() : 'T';
}

/** A thread's pin on the map; a double-click opens its comments. */
export const ThreadMarkerNode = memo(function ThreadMarkerNode({
  data,
  selected,
}: NodeProps<PinNode>) {
  const { thread, onDelete, onAddComment, onEditComment, onDeleteComment } = data;
  const user = useAppSelector(selectCurrentUser);
  const loading = useAppSelector((state) => state.threads.loading);
  const [open, setOpen] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const comments = thread.comments ?? [];
  const isCreator = !!user?.id && user.id === thread.createdBy;

  const deleteComment = (commentId: string) => {
    void onDeleteComment(commentId);
    const only = comments.length === 1 ? comments[0] : undefined;
    if (only && only.user?.id && only.user.id === user?.id) onDelete(thread.id);
  };

  const openPopup = () => setOpen(true);

  return (
    <div className="thread-marker-container">
      <div
        className={selected ? 'thread-marker selected' : 'thread-marker'}
        role="button"
        tabIndex={0}
        aria-label="Open comments"
        aria-expanded={open}
        onDoubleClick={(event) => {
          event.stopPropagation();
          openPopup();
        }}
        onKeyDown={(event) => {
          if (event.key === 'Enter' || event.key === ' ') {
            event.preventDefault();
            event.stopPropagation();
            openPopup();
          }
        }}
      >
        <div className="marker-dot">
          <div className="avatar marker-avatar" aria-hidden="true">
            {pinLetter(comments)}
          </div>
        </div>
      </div>
      {open && (
        <div
          className="thread-popup nodrag nowheel"
          role="dialog"
          aria-label="Comments"
          onDoubleClick={stop}
          onClick={stop}
          onMouseDown={stop}
          onKeyDown={stop}
        >
          <div className="popup-header">
            <span className="popup-title">Comments</span>
            <div className="thread-actions">
              {isCreator && (
                <>
                  <IconButton
                    size="small"
                    aria-label="Thread options"
                    aria-describedby="thread-popover"
                    onClick={(event) => setAnchor(event.currentTarget)}
                  >
                    <MoreHorizIcon fontSize="small" />
                  </IconButton>
                  <CheckCircleOutlineIcon fontSize="small" className="thread-resolved-icon" />
                </>
              )}
              <IconButton
                size="small"
                aria-label="Close comments"
                onClick={() => {
                  setOpen(false);
                  setDeleting(false);
                }}
              >
                <CloseIcon fontSize="small" />
              </IconButton>
            </div>
          </div>
          <div className="thread-comments">
            <ThreadComments
              threadId={thread.id}
              comments={comments}
              onAddComment={onAddComment}
              onEditComment={onEditComment}
              onDeleteComment={deleteComment}
              isLoading={loading && !deleting}
            />
          </div>
        </div>
      )}
      <Popover
        id="thread-popover"
        open={!!anchor}
        anchorEl={anchor}
        onClose={() => setAnchor(null)}
        anchorOrigin={{ vertical: 'bottom', horizontal: 'left' }}
        onClick={stop}
        onDoubleClick={stop}
      >
        <button
          type="button"
          className="thread-delete-option"
          onClick={() => {
            setDeleting(true);
            onDelete(thread.id);
          }}
        >
          {deleting ? 'Deleting...' : 'Delete Thread'}
        </button>
      </Popover>
    </div>
  );
});
