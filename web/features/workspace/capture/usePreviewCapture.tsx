import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import toast from 'react-hot-toast';
import { useAppDispatch } from '../../../data/hooks';
import {
  addPendingSnapshot,
  makePendingSnapshot,
  removePendingSnapshot,
} from '../../../data/files/snapshotsSlice';
import type { PendingSnapshot } from '../../../data/records';
import { useScreenshotDialog } from '../annotation/ScreenshotPreviewDialog';
import {
  captureSnapshot as runCapture,
  defaultCaptureEnvironment,
  type CaptureControls,
  type CaptureEnvironment,
  type CapturePlayer,
  type CaptureView,
} from './captureSnapshot';
import type { PdfPlace } from './pdfPage';
import './capture.css';

/** The window event that asks the preview to capture a timestamp mark. */
export const CAPTURE_PENDING_SNAPSHOT = 'capturePendingSnapshot';

export interface PreviewCaptureOptions {
  selectedLink: string;
  /** The selected link's kind (`ResourceType`). */
  linkKind: string;
  /** The space's resource whose link is the selected one. */
  selectedResource: { id: string; link?: string | null } | null | undefined;
  pdfLocation?: PdfPlace | null;
  /** The YouTube viewer's player, for YouTube links; null until it has mounted. */
  player?: () => CapturePlayer | null;
  isPlayerReady?: boolean;
  /** The capture's outside pieces; tests hand in fakes. */
  environment?: CaptureEnvironment;
}

/**
 * The preview's screen capture, its "Screenshot Preview" dialog, its
 * timestamp marks and its one "capturePendingSnapshot" listener. Render
 * `screenshotDialog` beside the preview's content.
 */
export function usePreviewCapture(options: PreviewCaptureOptions) {
  const dispatch = useAppDispatch();
  const [isCapturing, setIsCapturing] = useState(false);
  const [isSelfExpanded, setIsSelfExpanded] = useState(false);
  const capturing = useRef(false);
  const selfExpanded = useRef(false);
  const wasPlayingBeforeCapture = useRef(false);
  const mounted = useRef(true);
  const latest = useRef(options);

  useEffect(() => {
    latest.current = options;
  });

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const read = useCallback((): CaptureView => {
    const current = latest.current;
    return {
      linkKind: current.linkKind,
      link: current.selectedLink,
      resourceLink: current.selectedResource?.link ?? null,
      pdfLocation: current.pdfLocation ?? null,
      player: current.player?.() ?? null,
      isPlayerReady: current.isPlayerReady ?? false,
    };
  }, []);

  const resumeVideo = useCallback(() => {
    const view = read();
    if (wasPlayingBeforeCapture.current && view.linkKind === 'youtube' && view.player) {
      view.player.playVideo?.();
      wasPlayingBeforeCapture.current = false;
    }
  }, [read]);

  const { openScreenshotDialog, dialog } = useScreenshotDialog({
    selectedResource: options.selectedResource,
    onClosed: resumeVideo,
  });
  const openDialog = useRef(openScreenshotDialog);
  useEffect(() => {
    openDialog.current = openScreenshotDialog;
  });

  const controls = useMemo<CaptureControls>(
    () => ({
      capturing,
      setCapturing: (on) => {
        if (mounted.current) setIsCapturing(on);
      },
      selfExpanded,
      setSelfExpanded: (on) => {
        if (mounted.current) setIsSelfExpanded(on);
      },
      wasPlayingBeforeCapture,
      openScreenshotDialog: (canvas, message) => {
        if (mounted.current) openDialog.current(canvas, message);
      },
      toastError: (text) => {
        if (mounted.current) toast.error(text);
      },
    }),
    [],
  );

  const captureSnapshot = useCallback(
    () => runCapture(read, controls, latest.current.environment ?? defaultCaptureEnvironment),
    [read, controls],
  );

  const markTimestamp = useCallback(async () => {
    const resource = latest.current.selectedResource;
    if (!resource) return;
    dispatch(addPendingSnapshot(makePendingSnapshot(resource.id, 0)));
    toast.success('Timestamp marked! Check snapshots to capture.');
  }, [dispatch]);

  useEffect(() => {
    const handleCapturePendingSnapshot = async (event: Event) => {
      const mark = (event as CustomEvent<PendingSnapshot | undefined>).detail;
      const resource = latest.current.selectedResource;
      if (!mark || !resource || mark.resourceId !== resource.id) return;
      try {
        await captureSnapshot();
      } finally {
        dispatch(removePendingSnapshot(mark.id));
      }
    };
    window.addEventListener(CAPTURE_PENDING_SNAPSHOT, handleCapturePendingSnapshot);
    return () => window.removeEventListener(CAPTURE_PENDING_SNAPSHOT, handleCapturePendingSnapshot);
  }, [captureSnapshot, dispatch]);

  return {
    isCapturing,
    isSelfExpanded,
    captureSnapshot,
    markTimestamp,
    wasPlayingBeforeCapture,
    screenshotDialog: dialog,
  };
}
