import CircularProgress from '@mui/material/CircularProgress';
import { useAppSelector } from '../../../../data/hooks';
import { selectThreadsLoading } from '../../../../data/threads/threadsSlice';
import type { NewThread } from './useNewThread';

/** The marker of a new thread on the canvas, with its first comment to write and send. */
export function NewThreadComposer({
  marker,
  draft,
  setDraft,
  close,
  send,
}: Omit<NewThread, 'open' | 'marker'> & { marker: NonNullable<NewThread['marker']> }) {
  const threadsLoading = useAppSelector(selectThreadsLoading);

  const popupClasses = ['temp-marker-popup'];
  if (marker.openUp) popupClasses.push('temp-marker-popup--up');
  if (marker.openLeft) popupClasses.push('temp-marker-popup--left');

  return (
    <div
      className="temp-marker-container"
      style={{ left: marker.screenX, top: marker.screenY }}
      onClick={(event) => event.stopPropagation()}
      onDoubleClick={(event) => event.stopPropagation()}
    >
      <div className="marker-dot" aria-hidden="true" />
      <div className={popupClasses.join(' ')}>
        <textarea
          aria-label="First comment"
          placeholder="Add a comment..."
          autoFocus
          value={draft}
          onChange={(event) => setDraft(event.target.value)}
          onKeyDown={(event) => {
            event.stopPropagation();
            if (event.key === 'Escape') close();
          }}
        />
        <div className="button-container">
          <button type="button" className="cancel-button" onClick={close}>
            Cancel
          </button>
          {threadsLoading ? (
            <button type="button" aria-label="Sending">
              <CircularProgress size={20} sx={{ color: '#fff' }} />
            </button>
          ) : (
            <button type="button" disabled={!draft.trim()} onClick={() => void send()}>
              Send
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
