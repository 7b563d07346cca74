import DeleteOutlineIcon from '@mui/icons-material/DeleteOutline';
import LocationSearchingIcon from '@mui/icons-material/LocationSearching';
import { IconButton, Tooltip } from '@mui/material';
import { NoteComment } from './NoteComment';
import type { ShownThread } from './notesModel';
import type { NotesControls } from './useNotesControls';

/** A thread's header (view on map; delete for its author) and its shown comments. */
export function NoteThread({
  shown: { thread, comments },
  notes,
}: {
  shown: ShownThread;
  notes: NotesControls;
}) {
  return (
    <div className="hub-right-panel-thread">
      <div className="hub-right-panel-thread-header">
        <div className="hub-right-panel-thread-header-actions">
          <Tooltip title="View on map">
            <button
              type="button"
              className="hub-right-panel-view-on-map-link"
              aria-label="View on map"
              onClick={() => notes.viewOnMap(thread.id)}
            >
              <LocationSearchingIcon sx={{ fontSize: 16 }} />
            </button>
          </Tooltip>
          {!!notes.userId && thread.createdBy === notes.userId && (
            <Tooltip title="Delete thread">
              <IconButton
                size="small"
                className="hub-right-panel-thread-delete-btn"
                aria-label="Delete thread"
                onClick={() => notes.setDeletion({ kind: 'thread', id: thread.id })}
              >
                <DeleteOutlineIcon sx={{ fontSize: 18 }} />
              </IconButton>
            </Tooltip>
          )}
        </div>
      </div>
      {comments.map((comment) => (
        <NoteComment key={comment.id} thread={thread} comment={comment} notes={notes} />
      ))}
    </div>
  );
}
