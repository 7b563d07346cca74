import AddReactionIcon from '@mui/icons-material/AddReaction';
import DeleteOutlineIcon from '@mui/icons-material/DeleteOutline';
import EditIcon from '@mui/icons-material/Edit';
import LocationSearchingIcon from '@mui/icons-material/LocationSearching';
import ReplyIcon from '@mui/icons-material/Reply';
import { IconButton, TextareaAutosize, Tooltip, Typography } from '@mui/material';
import { formatDistanceToNow } from 'date-fns';
import { useEffect, useMemo, useRef, useState, type FocusEvent, type ReactNode } from 'react';
import { ConfirmationDialog } from '../../../shared/components/ConfirmationDialog';
import { selectCurrentUser, useAppDispatch, useAppSelector } from '../../../data/hooks';
import type { Comment, Thread } from '../../../data/threads/threadRecords';
import { setloadingStatus } from '../../../data/threads/threadsSlice';
import { threadThunks } from '../../../data/threads/threadThunks';
import { EmojiPicker } from '../../../shared/reactions/EmojiPicker';
import { ReactionRow } from '../../../shared/reactions/ReactionRow';
import { toggleReaction } from '../../../shared/reactions/toggleReaction';
import { CommentComposer } from './CommentComposer';
import { foldedText, shownRows, threadsByActivity, type ShownThread } from './notesModel';

/** The window event that asks the mind map to bring a thread's pin into view. */
export const centerMapOnThreadEvent = 'center-map-on-thread';

function commentAge(createdAt: string | undefined): string {
  if (!createdAt) return '';
  const date = new Date(createdAt);
  if (Number.isNaN(date.getTime())) return '';
  return formatDistanceToNow(date, { addSuffix: true });
}

interface Deletion {
  kind: 'comment' | 'thread';
  id: string;
}

const deletionTexts = {
  comment: {
    title: 'Delete comment',
    message: 'Are you sure you want to delete this comment?',
  },
  thread: {
    title: 'Delete thread',
    message: 'Are you sure you want to delete this thread and all its comments?',
  },
};

interface HoverAction {
  label: string;
  icon: ReactNode;
  onClick: () => void;
  /** Marks the button that opens the picker, so pressing it is no press outside the picker. */
  togglesPicker?: boolean;
}

/** Rows (thread headers and comments) the list shows at first and adds each time its end comes near. */
export const notesRowStep = 60;

/** Rows of the most recent activity a long list always shows at its end. */
export const notesTailRows = 10;

/** Reaction requests the panel keeps in flight at most. */
export const reactionRequestsAtOnce = 4;

/** How near (in pixels) the end of the shown rows may come before more are shown. */
const moreRowsMargin = 600;

type ReactionRequest = ReturnType<ReturnType<typeof threadThunks.getReactions>>;

/** The notes of the open resource: its threads, their comments and reactions, and the composer. */
export function NotesPanel() {
  const dispatch = useAppDispatch();
  const threads = useAppSelector((state) => state.threads.threads);
  const loading = useAppSelector((state) => state.threads.loading);
  const reactions = useAppSelector((state) => state.threads.reactions);
  const reactionLoading = useAppSelector((state) => state.threads.reactionLoading);
  const resourceId = useAppSelector((state) => state.resources.currentResource?.id);
  const currentUser = useAppSelector(selectCurrentUser);

  const [replyTarget, setReplyTarget] = useState<string | null>(null);
  const [editedComment, setEditedComment] = useState<string | null>(null);
  const [editText, setEditText] = useState('');
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const [pickerComment, setPickerComment] = useState<string | null>(null);
  const [hoveredComment, setHoveredComment] = useState<string | null>(null);
  const [deletion, setDeletion] = useState<Deletion | null>(null);
  const pickerWrap = useRef<HTMLDivElement | null>(null);
  const content = useRef<HTMLDivElement | null>(null);
  const moreMarker = useRef<HTMLDivElement | null>(null);
  // Long lists are shown a step of rows at a time, more as their end
  // scrolls near; the count starts afresh for each resource.
  const [rowCount, setRowCount] = useState({ resourceId, rows: notesRowStep });
  const rows = rowCount.resourceId === resourceId ? rowCount.rows : notesRowStep;
  const sorted = useMemo(() => threadsByActivity(threads), [threads]);
  const { head, tail, more } = useMemo(
    () =>
      shownRows(
        sorted,
        typeof IntersectionObserver === 'undefined' ? Infinity : rows,
        notesTailRows,
      ),
    [sorted, rows],
  );
  const shown = useMemo(() => [...head, ...tail], [head, tail]);

  useEffect(() => {
    const marker = moreMarker.current;
    if (!more || !marker) return;
    // A fresh observer reports at once whether the marker is near, also
    // when the rows just added left it in view.
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting))
          setRowCount({ resourceId, rows: rows + notesRowStep });
      },
      { root: content.current, rootMargin: `0px 0px ${moreRowsMargin}px 0px` },
    );
    observer.observe(marker);
    return () => observer.disconnect();
  }, [more, rows, resourceId]);

  // Comments whose reactions were asked for: each is asked once, until its
  // list leaves the store (deleted, or all cleared) or its request failed.
  // Only the shown comments are asked for, a few requests at a time; the
  // ones still running when the panel closes are given up.
  const reactionsAsked = useRef(new Set<string>());
  const reactionRequests = useRef(new Map<string, ReactionRequest>());
  const [reactionAnswers, setReactionAnswers] = useState(0);

  useEffect(() => {
    const requests = reactionRequests.current;
    return () => {
      for (const request of requests.values()) request.abort();
      requests.clear();
    };
  }, []);

  useEffect(() => {
    const loadedIds = new Set<string>();
    for (const thread of threads)
      for (const comment of thread.comments ?? []) if (comment.id) loadedIds.add(comment.id);
    for (const id of reactionsAsked.current)
      if (!loadedIds.has(id) && !(id in reactions) && !reactionRequests.current.has(id))
        reactionsAsked.current.delete(id);
    const requests = reactionRequests.current;
    for (const { comments } of shown) {
      for (const { id } of comments) {
        if (requests.size >= reactionRequestsAtOnce) return;
        if (!id || id in reactions || reactionsAsked.current.has(id)) continue;
        reactionsAsked.current.add(id);
        const request = dispatch(threadThunks.getReactions({ commentId: id }));
        requests.set(id, request);
        void request.then((result) => {
          if (requests.get(id) !== request) return;
          requests.delete(id);
          if (threadThunks.getReactions.rejected.match(result)) {
            reactionsAsked.current.delete(id);
            if (result.meta.aborted) return;
          }
          setReactionAnswers((count) => count + 1);
        });
      }
    }
  }, [threads, shown, reactions, reactionAnswers, dispatch]);

  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      const target = event.target as Element | null;
      if (pickerWrap.current?.contains(target)) return;
      if (target?.closest?.('[data-picker-toggle]')) return;
      setPickerComment(null);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, []);

  /** Runs a thread or comment operation; failures show nothing. */
  const run = async (operation: () => Promise<unknown>): Promise<boolean> => {
    try {
      await operation();
      return true;
    } catch {
      return false;
    } finally {
      dispatch(setloadingStatus(false));
    }
  };

  const handleAddComment = (threadId: string, text: string) => {
    const comment = text.trim();
    if (!comment || !currentUser?.id) return;
    return run(() =>
      dispatch(threadThunks.addComment({ threadId, comment, createdBy: currentUser.id })).unwrap(),
    );
  };

  const handleCreateThreadWithComment = (text: string) => {
    const initialComment = text.trim();
    if (!initialComment || !currentUser?.id || !resourceId) return;
    return run(() =>
      dispatch(
        threadThunks.createThread({ resourceId, positionX: 0, positionY: 0, initialComment }),
      ).unwrap(),
    );
  };

  const saveEdit = async (commentId: string) => {
    const comment = editText.trim();
    if (!comment) return;
    const saved = await run(() =>
      dispatch(threadThunks.editComment({ commentId, comment })).unwrap(),
    );
    if (saved) {
      setEditedComment(null);
      setEditText('');
    }
  };

  const onReaction = async (commentId: string, emoji: string) => {
    const request = toggleReaction(dispatch, commentId, reactions[commentId], emoji, currentUser);
    if (!request) return;
    await request;
    setPickerComment(null);
  };

  const toggleExpanded = (commentId: string) =>
    setExpanded((shown) => {
      const next = new Set(shown);
      if (next.has(commentId)) next.delete(commentId);
      else next.add(commentId);
      return next;
    });

  const viewOnMap = (threadId: string) =>
    window.dispatchEvent(new CustomEvent(centerMapOnThreadEvent, { detail: { threadId } }));

  if (!resourceId) {
    return (
      <Typography variant="body2" color="text.secondary" align="center" sx={{ mt: '32px' }}>
        Open a resource to see comments
      </Typography>
    );
  }

  const renderComment = (thread: Thread, comment: Comment) => {
    const name = comment.user?.name;
    const own = !!currentUser?.id && currentUser.id === comment.user?.id;
    const editing = editedComment === comment.id;
    const barShown = hoveredComment === comment.id && !editing;
    const actions: HoverAction[] = [
      {
        label: 'Add reaction',
        icon: <AddReactionIcon sx={{ fontSize: 18 }} />,
        onClick: () => setPickerComment((open) => (open === comment.id ? null : comment.id)),
        togglesPicker: true,
      },
    ];
    if (own)
      actions.push({
        label: 'Edit',
        icon: <EditIcon sx={{ fontSize: 18 }} />,
        onClick: () => {
          setEditedComment(comment.id);
          setEditText(comment.comment);
        },
      });
    actions.push({
      label: 'Reply',
      icon: <ReplyIcon sx={{ fontSize: 18 }} />,
      onClick: () => setReplyTarget(thread.id),
    });
    if (own)
      actions.push({
        label: 'Delete',
        icon: <DeleteOutlineIcon sx={{ fontSize: 18 }} />,
        onClick: () => setDeletion({ kind: 'comment', id: comment.id }),
      });
    const { text, folding } = foldedText(comment.comment ?? '', expanded.has(comment.id));
    const onBlur = (event: FocusEvent<HTMLDivElement>) => {
      if (!event.currentTarget.contains(event.relatedTarget as Node | null))
        setHoveredComment((shown) => (shown === comment.id ? null : shown));
    };

    return (
      <div
        key={comment.id}
        className="hub-right-panel-msg"
        role="group"
        aria-label={`Comment by ${name || 'User'}`}
        tabIndex={0}
        onMouseEnter={() => setHoveredComment(comment.id)}
        onMouseLeave={() => setHoveredComment((shown) => (shown === comment.id ? null : shown))}
        onFocus={() => setHoveredComment(comment.id)}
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
            <div className="hub-right-panel-comment-edit">
              <TextareaAutosize
                className="hub-right-panel-input hub-right-panel-note-edit-input"
                aria-label="Edit comment"
                minRows={2}
                maxRows={8}
                autoFocus
                value={editText}
                onChange={(event) => setEditText(event.target.value)}
              />
              <div className="hub-right-panel-comment-edit-actions">
                <button
                  type="button"
                  className="hub-right-panel-btn hub-right-panel-btn-primary"
                  onClick={() => void saveEdit(comment.id)}
                >
                  Save
                </button>
                <button
                  type="button"
                  className="hub-right-panel-btn"
                  onClick={() => {
                    setEditedComment(null);
                    setEditText('');
                  }}
                >
                  Cancel
                </button>
              </div>
            </div>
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
                    onClick={() => toggleExpanded(comment.id)}
                  >
                    {folding === 'folded' ? 'Read more' : 'Show less'}
                  </button>
                )}
              </div>
              <div className="hub-right-panel-msg-meta-line">
                <ReactionRow
                  look="notes"
                  reactions={reactions[comment.id]}
                  userId={currentUser?.id}
                  waiting={!!reactionLoading[comment.id]}
                  onToggle={(emoji) => void onReaction(comment.id, emoji)}
                />
                <span className="hub-right-panel-msg-time">{commentAge(comment.createdAt)}</span>
              </div>
            </>
          )}
        </div>
        {pickerComment === comment.id && (
          <div className="hub-right-panel-emoji-picker-wrap" ref={pickerWrap}>
            <EmojiPicker
              look="notes"
              onEmojiSelect={(emoji) => void onReaction(comment.id, emoji.native)}
            />
          </div>
        )}
      </div>
    );
  };

  const renderThread = ({ thread, comments }: ShownThread) => (
    <div key={thread.id} className="hub-right-panel-thread">
      <div className="hub-right-panel-thread-header">
        <div className="hub-right-panel-thread-header-actions">
          <Tooltip title="View on map">
            <button
              type="button"
              className="hub-right-panel-view-on-map-link"
              aria-label="View on map"
              onClick={() => viewOnMap(thread.id)}
            >
              <LocationSearchingIcon sx={{ fontSize: 16 }} />
            </button>
          </Tooltip>
          {!!currentUser?.id && thread.createdBy === currentUser.id && (
            <Tooltip title="Delete thread">
              <IconButton
                size="small"
                className="hub-right-panel-thread-delete-btn"
                aria-label="Delete thread"
                onClick={() => setDeletion({ kind: 'thread', id: thread.id })}
              >
                <DeleteOutlineIcon sx={{ fontSize: 18 }} />
              </IconButton>
            </Tooltip>
          )}
        </div>
      </div>
      {comments.map((comment) => renderComment(thread, comment))}
    </div>
  );

  return (
    <div className="hub-right-panel-main">
      <div className="hub-right-panel-content" ref={content}>
        <div className="hub-right-panel-chat">
          {sorted.length === 0 ? (
            <p className="hub-right-panel-empty">No notes yet</p>
          ) : (
            <>
              {head.map(renderThread)}
              {more && <div ref={moreMarker} className="hub-right-panel-more" aria-hidden="true" />}
              {tail.map(renderThread)}
            </>
          )}
        </div>
        <CommentComposer
          replyingToThreadId={replyTarget}
          setReplyingToThreadId={setReplyTarget}
          handleAddComment={handleAddComment}
          handleCreateThreadWithComment={handleCreateThreadWithComment}
          loading={loading}
        />
      </div>
      <ConfirmationDialog
        isOpen={deletion !== null}
        onClose={() => setDeletion(null)}
        onConfirm={() => {
          if (!deletion) return;
          const { kind, id } = deletion;
          void run(() =>
            kind === 'comment'
              ? dispatch(threadThunks.deleteComment(id)).unwrap()
              : dispatch(threadThunks.deleteThread(id)).unwrap(),
          );
        }}
        title={deletionTexts[deletion?.kind ?? 'comment'].title}
        message={deletionTexts[deletion?.kind ?? 'comment'].message}
        confirmText="Delete"
        type="danger"
      />
    </div>
  );
}
