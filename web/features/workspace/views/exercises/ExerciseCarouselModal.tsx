import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { createPortal } from 'react-dom';
import {
  BranchLearningActions,
  type LearningToggleHandler,
  type SignalChangeHandler,
} from '../highlights/BranchLearningActions';
import { copyText } from '../highlights/copyText';
import { ExerciseEditButtons, exerciseIsEditable } from './ExerciseCard';
import { exerciseTitle, type ExerciseEntry } from './exerciseEntries';
import { formatExerciseContent } from './formatExerciseContent';

export interface ExerciseCarouselModalProps {
  exercises: ExerciseEntry[];
  activeIndex: number;
  onClose: () => void;
  onNavigate: (index: number) => void;
  onSignalStrengthChange?: SignalChangeHandler;
  onToggleLearningStatus?: LearningToggleHandler;
  /** Saves an exercise's new text. */
  onUpdate?: (entry: ExerciseEntry, content: string) => void;
  /** Deletes an exercise. */
  onDelete?: (entry: ExerciseEntry) => void;
  /** The first entry shown opens with its edit box open. */
  startEditing?: boolean;
  isPublic?: boolean;
}

function Chevron({ direction }: { direction: 'left' | 'right' }) {
  return (
    <svg className="carousel-nav-icon" viewBox="0 0 24 24" aria-hidden="true" focusable="false">
      <path d={direction === 'left' ? 'M15 18l-6-6 6-6' : 'M9 18l6-6-6-6'} />
    </svg>
  );
}

interface EditState {
  /** The entry and text the state belongs to; another entry starts afresh. */
  key: string;
  open: boolean;
  text: string;
}

/** The exercises one at a time, formatted, with keyboard navigation and editing. */
export function ExerciseCarouselModal({
  exercises,
  activeIndex,
  onClose,
  onNavigate,
  onSignalStrengthChange,
  onToggleLearningStatus,
  onUpdate,
  onDelete,
  startEditing = false,
  isPublic = false,
}: ExerciseCarouselModalProps) {
  const count = exercises.length;
  const index = Math.min(Math.max(activeIndex, 0), count - 1);
  const entry = exercises[index];
  const content = entry?.post.content ?? '';
  const entryKey = `${entry?.post.id ?? ''}\u0000${content}`;
  const [stored, setEdit] = useState<EditState>({
    key: entryKey,
    open: startEditing,
    text: content,
  });
  const edit = stored.key === entryKey ? stored : { key: entryKey, open: false, text: content };
  // Set while the box is open, so a save on Ctrl+Enter is not repeated by the blur that follows.
  const editingRef = useRef(startEditing);
  const dialog = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    // The edit box, when the carousel opens with it, has taken the focus already.
    if (!dialog.current?.contains(before)) dialog.current?.focus();
    return () => {
      if (before && before.isConnected) before.focus();
    };
  }, []);

  useEffect(() => {
    if (edit.open) return;
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key === 'ArrowLeft' && index > 0) onNavigate(index - 1);
      else if (event.key === 'ArrowRight' && index < count - 1) onNavigate(index + 1);
      else if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [edit.open, index, count, onNavigate, onClose, entryKey]);

  if (!entry) return null;
  const editable = exerciseIsEditable(entry.post, isPublic) && onUpdate && onDelete;

  const finishEdit = (text: string) => {
    if (!editingRef.current) return;
    editingRef.current = false;
    setEdit({ key: entryKey, open: false, text });
    if (text !== content) onUpdate?.(entry, text);
  };
  const cancelEdit = () => {
    editingRef.current = false;
    setEdit({ key: entryKey, open: false, text: content });
  };
  const onEditKey = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Enter' && event.ctrlKey) {
      event.preventDefault();
      finishEdit(event.currentTarget.value);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      cancelEdit();
    }
  };
  const deleteShown = () => {
    onDelete?.(entry);
    if (count === 1) onClose();
    else if (index === count - 1) onNavigate(index - 1);
  };
  const title = exerciseTitle(entry.post);

  return createPortal(
    <div
      className="exercise-modal-overlay"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="carousel-modal-wrap" onClick={(event) => event.stopPropagation()}>
        <button
          type="button"
          className="carousel-nav carousel-nav-prev"
          title="Previous exercise (←)"
          aria-label="Previous exercise"
          disabled={index === 0}
          onClick={() => onNavigate(index - 1)}
        >
          <Chevron direction="left" />
        </button>
        <div
          ref={dialog}
          className="exercise-modal-content exercise-modal-carousel"
          role="dialog"
          aria-modal="true"
          aria-labelledby="exercise-modal-title"
          tabIndex={-1}
        >
          <div className="exercise-modal-header">
            <h2 id="exercise-modal-title" className="exercise-modal-title">
              {title}
            </h2>
            <span className="exercise-modal-counter">
              {index + 1} / {count}
            </span>
            <button
              type="button"
              className="exercise-modal-close"
              title="Close"
              aria-label="Close"
              onClick={onClose}
            >
              <svg
                className="exercise-modal-close-icon"
                viewBox="0 0 24 24"
                aria-hidden="true"
                focusable="false"
              >
                <path d="M18 6L6 18M6 6l12 12" />
              </svg>
            </button>
          </div>
          <div className="exercise-modal-body">
            {edit.open ? (
              <textarea
                className="exercise-edit-textarea modal-textarea"
                aria-label="Exercise text"
                autoFocus
                value={edit.text}
                onChange={(event) => setEdit({ ...edit, text: event.target.value })}
                onKeyDown={onEditKey}
                onBlur={(event) => finishEdit(event.currentTarget.value)}
              />
            ) : (
              <div className="exercise-modal-text">{formatExerciseContent(content)}</div>
            )}
          </div>
          <div className="exercise-modal-footer">
            <div className="exercise-card-actions">
              <BranchLearningActions
                branchIndex={entry.branchIndex}
                memoryId={entry.memoryId}
                signalStrength={entry.signalStrength}
                learningStatus={entry.learningStatus}
                onSignalStrengthChange={onSignalStrengthChange}
                onToggleLearningStatus={onToggleLearningStatus}
                onCopy={() => copyText(content)}
              >
                {editable && (
                  <ExerciseEditButtons
                    onEdit={() => {
                      editingRef.current = true;
                      setEdit({ key: entryKey, open: true, text: edit.text });
                    }}
                    onDelete={deleteShown}
                  />
                )}
              </BranchLearningActions>
            </div>
          </div>
          {count > 1 && (
            <div className="carousel-dots">
              {exercises.map((other, dot) => (
                <button
                  key={other.post.id}
                  type="button"
                  className={dot === index ? 'carousel-dot active' : 'carousel-dot'}
                  title={`Exercise ${dot + 1}`}
                  aria-label={`Exercise ${dot + 1}`}
                  aria-current={dot === index ? 'true' : undefined}
                  onClick={() => onNavigate(dot)}
                />
              ))}
            </div>
          )}
        </div>
        <button
          type="button"
          className="carousel-nav carousel-nav-next"
          title="Next exercise (→)"
          aria-label="Next exercise"
          disabled={index === count - 1}
          onClick={() => onNavigate(index + 1)}
        >
          <Chevron direction="right" />
        </button>
      </div>
    </div>,
    document.body,
  );
}
