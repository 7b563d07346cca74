import ChevronLeftIcon from '@mui/icons-material/ChevronLeft';
import ChevronRightIcon from '@mui/icons-material/ChevronRight';
import CloseIcon from '@mui/icons-material/Close';
import DeleteIcon from '@mui/icons-material/Delete';
import Dialog from '@mui/material/Dialog';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import IconButton from '@mui/material/IconButton';
import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { createPortal } from 'react-dom';
import { ConfirmationDialog } from '../../../shared/components/ConfirmationDialog';
import { useAppDispatch, useAppSelector } from '../../../data/hooks';
import { fileThunks } from '../../../data/files/fileThunks';
import {
  clearPreviewUrl,
  removePendingSnapshot,
  selectPendingSnapshots,
  selectSnapshots,
} from '../../../data/files/snapshotsSlice';
import type { PendingSnapshot, SnapshotFile } from '../../../data/records';
import './snapshots.css';

export interface SnapshotsGalleryProps {
  isPublic?: boolean;
  accessToken?: string;
}

/** A mark's time: whole minutes, ":", whole seconds padded to two digits. */
export function formatMarkTime(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds || 0));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

/** The open resource's screenshots and timestamp marks. */
export default function SnapshotsGallery({ isPublic = false, accessToken }: SnapshotsGalleryProps) {
  const dispatch = useAppDispatch();
  const resourceId = useAppSelector((state) => state.resources.currentResource?.id);
  const snapshots = useAppSelector(selectSnapshots);
  const pendingSnapshots = useAppSelector(selectPendingSnapshots);
  const [thumbnailUrls, setThumbnailUrls] = useState<Record<string, string>>({});
  const [viewerOpen, setViewerOpen] = useState(false);
  const [viewerUrl, setViewerUrl] = useState('');
  const [currentIndex, setCurrentIndex] = useState(0);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [fileToDelete, setFileToDelete] = useState<SnapshotFile | null>(null);
  const mounted = useRef(true);
  const thumbnailsKnown = useRef(thumbnailUrls);
  const token = isPublic && accessToken ? accessToken : undefined;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    thumbnailsKnown.current = thumbnailUrls;
  }, [thumbnailUrls]);

  const loadList = (id: string) =>
    dispatch(fileThunks.getFilesByResourceId({ userResourceId: id, accessToken: token }))
      .unwrap()
      .catch(() => undefined);

  useEffect(() => {
    if (resourceId) void loadList(resourceId);
    // The list follows the open resource and the token only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [resourceId, token]);

  const fetchPreviewUrl = async (fileId: string): Promise<string | null> => {
    try {
      const answer = await dispatch(
        fileThunks.getPreviewFileUrl({ fileId, accessToken: token }),
      ).unwrap();
      return answer?.data?.url || null;
    } catch {
      return null;
    }
  };

  useEffect(() => {
    for (const file of snapshots) {
      if (thumbnailsKnown.current[file.id]) continue;
      void fetchPreviewUrl(file.id).then((url) => {
        if (url && mounted.current) setThumbnailUrls((known) => ({ ...known, [file.id]: url }));
      });
    }
    // Thumbnails are asked for whenever the list changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [snapshots]);

  const viewerOpenRef = useRef(viewerOpen);
  useEffect(() => {
    viewerOpenRef.current = viewerOpen;
  }, [viewerOpen]);

  const showEntry = async (index: number, opening: boolean) => {
    const file = snapshots[index];
    if (!file) return;
    const url = await fetchPreviewUrl(file.id);
    if (!url || !mounted.current) return;
    if (!opening && !viewerOpenRef.current) return;
    setViewerUrl(url);
    setCurrentIndex(index);
    if (opening) setViewerOpen(true);
  };

  const closeViewer = () => {
    setViewerOpen(false);
    dispatch(clearPreviewUrl());
  };

  const previous = () => {
    if (currentIndex > 0) void showEntry(currentIndex - 1, false);
  };
  const next = () => {
    if (currentIndex < snapshots.length - 1) void showEntry(currentIndex + 1, false);
  };

  const onViewerKey = (event: KeyboardEvent) => {
    if (event.key === 'ArrowLeft') previous();
    else if (event.key === 'ArrowRight') next();
  };

  const chooseForDeletion = (event: MouseEvent, file: SnapshotFile) => {
    event.stopPropagation();
    setFileToDelete(file);
    setConfirmOpen(true);
  };

  const deleteChosen = async () => {
    if (!fileToDelete) return;
    try {
      await dispatch(fileThunks.deleteFile({ fileId: fileToDelete.id })).unwrap();
    } catch {
      return;
    }
    if (resourceId) void loadList(resourceId);
  };

  const captureNow = (mark: PendingSnapshot) => {
    window.dispatchEvent(new CustomEvent('capturePendingSnapshot', { detail: mark }));
  };

  const shown = snapshots[currentIndex];

  return (
    <div className="snapshots-container">
      <div className="snapshots">
        {snapshots.map((file, index) => {
          const url = thumbnailUrls[file.id];
          if (!url) return null;
          return (
            <div key={file.id} className="snapshot" onClick={() => void showEntry(index, true)}>
              <button type="button" className="snapshot-open" aria-label={`Open ${file.fileName}`}>
                <img src={url} alt={file.fileName} loading="lazy" />
              </button>
              <div className="overlay">
                <span className="filename">{file.fileName}</span>
                {!isPublic && (
                  <button
                    type="button"
                    className="delete-button"
                    title="Delete snapshot"
                    aria-label="Delete snapshot"
                    onClick={(event) => chooseForDeletion(event, file)}
                  >
                    <DeleteIcon fontSize="small" />
                  </button>
                )}
              </div>
            </div>
          );
        })}
        {pendingSnapshots.map((mark) => (
          <div key={mark.id} className="snapshot pending-snapshot">
            <div className="pending-placeholder">
              <span className="pending-icon" aria-hidden="true">
                ⚡
              </span>
              <div className="pending-info">
                <span className="pending-timestamp">{formatMarkTime(mark.timestamp)}</span>
              </div>
            </div>
            <div className="overlay pending-overlay">
              <span className="filename">{mark.fileName}</span>
              <div className="pending-actions">
                <button
                  type="button"
                  className="capture-button"
                  title="Capture screenshot at this timestamp"
                  onClick={() => captureNow(mark)}
                >
                  📸 Capture Now
                </button>
                {!isPublic && (
                  <button
                    type="button"
                    className="delete-button"
                    title="Delete pending marker"
                    aria-label="Delete pending marker"
                    onClick={() => dispatch(removePendingSnapshot(mark.id))}
                  >
                    <DeleteIcon fontSize="small" />
                  </button>
                )}
              </div>
            </div>
          </div>
        ))}
      </div>

      <Dialog
        open={viewerOpen}
        maxWidth={false}
        onClose={(_event, reason) => {
          if (reason !== 'backdropClick') closeViewer();
        }}
        onKeyDown={onViewerKey}
        aria-labelledby="snapshot-dialog-title"
      >
        <DialogTitle className="snapshot-dialog-title" id="snapshot-dialog-title">
          <span className="snapshot-dialog-title-text">{shown?.fileName}</span>
          <IconButton
            className="snapshot-close-button"
            size="small"
            aria-label="Close"
            onClick={closeViewer}
          >
            <CloseIcon />
          </IconButton>
        </DialogTitle>
        <DialogContent className="snapshot-content">
          <IconButton
            className="snapshot-nav-button prev"
            aria-label="Previous screenshot"
            disabled={currentIndex <= 0}
            onClick={previous}
          >
            <ChevronLeftIcon />
          </IconButton>
          {viewerUrl && <img className="snapShot-image" src={viewerUrl} alt="" />}
          <IconButton
            className="snapshot-nav-button next"
            aria-label="Next screenshot"
            disabled={currentIndex >= snapshots.length - 1}
            onClick={next}
          >
            <ChevronRightIcon />
          </IconButton>
        </DialogContent>
      </Dialog>

      {/* On the page's body, above the workspace's panes. */}
      {createPortal(
        <ConfirmationDialog
          isOpen={confirmOpen}
          onClose={() => setConfirmOpen(false)}
          onConfirm={deleteChosen}
          title="Delete Screenshot"
          message={`Are you sure you want to delete "${fileToDelete?.fileName ?? ''}"? This action cannot be undone.`}
          confirmText="Delete"
          cancelText="Cancel"
          type="danger"
        />,
        document.body,
      )}
    </div>
  );
}
