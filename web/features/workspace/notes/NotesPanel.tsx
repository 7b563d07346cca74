import { Typography } from '@mui/material';
import { ConfirmationDialog } from '../../../shared/components/ConfirmationDialog';
import { useAppSelector } from '../../../data/hooks';
import { CommentComposer } from './CommentComposer';
import { NoteThread } from './NoteThread';
import type { ShownThread } from './notesModel';
import { useCommentReactions } from './useCommentReactions';
import { useNotesControls } from './useNotesControls';
import { useShownNoteRows } from './useShownNoteRows';

export { centerMapOnThreadEvent } from '../workspaceEvents';
export { notesRowStep, notesTailRows } from './useShownNoteRows';
export { reactionRequestsAtOnce } from './useCommentReactions';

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

/** The notes of the open resource: its threads, their comments and reactions, and the composer. */
export function NotesPanel() {
  const threads = useAppSelector((state) => state.threads.threads);
  const loading = useAppSelector((state) => state.threads.loading);
  const resourceId = useAppSelector((state) => state.resources.currentResource?.id);
  const { sorted, head, tail, more, shown, content, moreMarker } = useShownNoteRows(
    threads,
    resourceId,
  );
  useCommentReactions(threads, shown);
  const notes = useNotesControls(resourceId);

  if (!resourceId) {
    return (
      <Typography variant="body2" color="text.secondary" align="center" sx={{ mt: '32px' }}>
        Open a resource to see comments
      </Typography>
    );
  }

  const renderThread = (row: ShownThread) => (
    <NoteThread key={row.thread.id} shown={row} notes={notes} />
  );
  const deletionText = deletionTexts[notes.deletion?.kind ?? 'comment'];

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
          replyingToThreadId={notes.replyTarget}
          setReplyingToThreadId={notes.setReplyTarget}
          handleAddComment={notes.addComment}
          handleCreateThreadWithComment={notes.createThreadWithComment}
          loading={loading}
        />
      </div>
      <ConfirmationDialog
        isOpen={notes.deletion !== null}
        onClose={() => notes.setDeletion(null)}
        onConfirm={notes.confirmDeletion}
        title={deletionText.title}
        message={deletionText.message}
        confirmText="Delete"
        type="danger"
      />
    </div>
  );
}
