import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import { useCallback, useReducer, useRef, useState } from 'react';
import toast from 'react-hot-toast';
import { useAppDispatch, useAppSelector } from '../../../data/hooks';
import { fileThunks } from '../../../data/files/fileThunks';
import { useWriteControl } from '../../../shared/hooks/useWriteControl';
import AnnotationLayer from './AnnotationLayer';
import AnnotationToolbar from './AnnotationToolbar';
import { annotationHistory, emptyHistory } from './annotationHistory';
import {
  AnnotationTool,
  DEFAULT_COLOR,
  DEFAULT_STROKE_WIDTH,
  FileType,
  newAnnotationId,
  type AnnotationChange,
  type NewAnnotation,
} from './annotationTypes';
import { flattenScreenshot } from './flattenScreenshot';
import './annotation.css';

export const DEFAULT_CAPTURE_MESSAGE = 'Screenshot captured. You can now annotate it.';

export interface ScreenshotDialogOptions {
  /** The resource the preview shows; the screenshot is stored with it. */
  selectedResource: { id: string } | null | undefined;
  /** Called whenever the dialog closes, to play again a video that the capture paused. */
  onClosed?: () => void;
}

/**
 * The "Screenshot Preview" dialog's state and Save, held by the preview:
 * `openScreenshotDialog` takes a finished capture, `dialog` is the element
 * to render beside the preview's content.
 */
export function useScreenshotDialog({ selectedResource, onClosed }: ScreenshotDialogOptions) {
  const dispatch = useAppDispatch();
  const currentUser = useAppSelector((state) => state.user.currentUser);
  const [image, setImage] = useState<string | null>(null);
  const [open, setOpen] = useState(false);
  const [history, change] = useReducer(annotationHistory, emptyHistory);
  const [tool, setTool] = useState(AnnotationTool.NONE);
  const [color, setColor] = useState<string>(DEFAULT_COLOR);
  const [strokeWidth, setStrokeWidth] = useState(DEFAULT_STROKE_WIDTH);
  // Composing the image keeps the dialog open; Save stays disabled until
  // the upload it starts has ended too, so two presses store one picture.
  const [composing, setComposing] = useState(false);
  const { busy: saving, run: runSave } = useWriteControl();
  const wrapperRef = useRef<HTMLDivElement | null>(null);
  const savingRef = useRef(false);

  const openScreenshotDialog = useCallback(
    (canvas: HTMLCanvasElement, message: string = DEFAULT_CAPTURE_MESSAGE) => {
      const address = canvas.toDataURL('image/jpeg', 1);
      setImage(address);
      change({ type: 'eraseAll' });
      setTool(AnnotationTool.NONE);
      setColor(DEFAULT_COLOR);
      setStrokeWidth(DEFAULT_STROKE_WIDTH);
      setOpen(true);
      toast.success(message);
    },
    [],
  );

  const finishClosing = () => {
    setOpen(false);
    setImage(null);
    change({ type: 'eraseAll' });
    setTool(AnnotationTool.NONE);
    onClosed?.();
  };

  const closeScreenshotDialog = () => {
    if (savingRef.current) return;
    finishClosing();
  };

  const saveAnnotatedScreenshot = () => runSave(composeAndUpload);

  const composeAndUpload = async () => {
    if (!image) return;
    const resourceId = selectedResource?.id;
    if (!resourceId || !currentUser) {
      toast.error('Cannot save screenshot. Missing resource or user.');
      return;
    }
    savingRef.current = true;
    setComposing(true);
    let jpeg: Blob;
    try {
      jpeg = await flattenScreenshot(
        image,
        history.annotations,
        wrapperRef.current?.getBoundingClientRect().width ?? 0,
      );
    } catch (error) {
      toast.error(
        `Failed to save screenshot: ${error instanceof Error ? error.message : String(error)}`,
      );
      return;
    } finally {
      savingRef.current = false;
      setComposing(false);
    }
    finishClosing();
    try {
      await dispatch(
        fileThunks.uploadFile({
          files: [jpeg],
          fileType: FileType.SCREENSHOT,
          entityId: currentUser.id ?? '',
          entityName: currentUser.name ?? '',
          userResourceId: resourceId,
        }),
      ).unwrap();
      toast.success('Annotated screenshot saved successfully!');
      await dispatch(fileThunks.getFilesByResourceId({ userResourceId: resourceId })).unwrap();
    } catch {
      toast.error('Failed to save screenshot.');
    }
  };

  const onAnnotationComplete = useCallback(
    (annotation: NewAnnotation) =>
      change({ type: 'complete', annotation: { ...annotation, id: newAnnotationId() } }),
    [],
  );
  const onAnnotationUpdate = useCallback(
    (id: string, fields: AnnotationChange) => change({ type: 'update', id, change: fields }),
    [],
  );
  const onAnnotationTransform = useCallback(
    (id: string, fields: AnnotationChange) => change({ type: 'transform', id, change: fields }),
    [],
  );
  const onAnnotationDelete = useCallback((id: string) => change({ type: 'delete', id }), []);

  const dialog = (
    <Dialog
      open={open}
      onClose={closeScreenshotDialog}
      maxWidth="lg"
      fullWidth
      aria-labelledby="screenshot-preview-title"
    >
      <DialogTitle id="screenshot-preview-title">Screenshot Preview</DialogTitle>
      <DialogContent dividers sx={{ backgroundColor: '#000' }}>
        <Box sx={{ py: '10px' }}>
          <AnnotationToolbar
            tool={tool}
            onToolChange={setTool}
            color={color}
            onColorChange={setColor}
            onUndo={() => change({ type: 'undo' })}
            canUndo={history.undo.length > 0}
            onRedo={() => change({ type: 'redo' })}
            canRedo={history.redo.length > 0}
            onExitEdit={() => {
              change({ type: 'eraseAll' });
              setTool(AnnotationTool.NONE);
            }}
          />
        </Box>
        {image && (
          <div className="screenshot-image-wrapper" ref={wrapperRef}>
            <img className="screenshot-image" src={image} alt="Screenshot preview" />
            <AnnotationLayer
              key={image}
              annotations={history.annotations}
              containerRef={wrapperRef}
              tool={tool}
              onToolChange={setTool}
              color={color}
              strokeWidth={strokeWidth}
              onAnnotationComplete={onAnnotationComplete}
              onAnnotationUpdate={onAnnotationUpdate}
              onAnnotationTransform={onAnnotationTransform}
              onAnnotationDelete={onAnnotationDelete}
            />
          </div>
        )}
      </DialogContent>
      <DialogActions sx={{ px: 3 }}>
        <Button onClick={closeScreenshotDialog} disabled={composing}>
          Cancel
        </Button>
        <Button
          variant="contained"
          color="primary"
          onClick={() => void saveAnnotatedScreenshot()}
          disabled={saving || !image}
        >
          {saving ? 'Saving...' : 'Save'}
        </Button>
      </DialogActions>
    </Dialog>
  );

  return { openScreenshotDialog, closeScreenshotDialog, dialog, isOpen: open };
}
