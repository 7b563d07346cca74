import ArrowForward from '@mui/icons-material/ArrowForward';
import CircularProgress from '@mui/material/CircularProgress';
import {
  useRef,
  useState,
  type ChangeEvent,
  type CompositionEvent,
  type FormEvent,
  type KeyboardEvent,
} from 'react';
import { clipEdit, goalTextMaxLength } from './goalText';

export interface GoalCaptureFormProps {
  onSubmit: (goalText: string) => Promise<void>;
  isLoading: boolean;
}

/** The sentence input of a new focus goal. */
export function GoalCaptureForm({ onSubmit, isLoading }: GoalCaptureFormProps) {
  const [text, setText] = useState('');
  const trimmed = text.trim();
  const input = useRef<HTMLTextAreaElement>(null);
  // The text before an input method began composing: what the composed text is clipped against.
  const beforeComposing = useRef<string | null>(null);

  // The limit is in characters, which the text area's own maxLength does not count (it
  // counts UTF-16 units, two for most emoji): an edit that would pass it keeps what fits
  // of its insertion, with the caret after it.
  const keepWithinLimit = (element: HTMLTextAreaElement, before: string) => {
    const after = element.value;
    const caret = element.selectionEnd ?? after.length;
    const clipped = clipEdit(before, after, caret, goalTextMaxLength);
    if (clipped.value !== after) {
      element.value = clipped.value;
      element.setSelectionRange(clipped.caret, clipped.caret);
    }
    setText(clipped.value);
  };

  const onChange = (event: ChangeEvent<HTMLTextAreaElement>) => {
    const composing = (event.nativeEvent as InputEvent).isComposing === true;
    if (composing || beforeComposing.current !== null) setText(event.target.value);
    else keepWithinLimit(event.target, text);
  };

  const onCompositionStart = () => {
    beforeComposing.current = text;
  };

  const onCompositionEnd = (event: CompositionEvent<HTMLTextAreaElement>) => {
    const before = beforeComposing.current ?? text;
    beforeComposing.current = null;
    keepWithinLimit(event.currentTarget, before);
  };

  const submit = async () => {
    if (!trimmed || isLoading) return;
    try {
      await onSubmit(trimmed);
    } finally {
      // A long goal leaves the input scrolled: back to the top, so the emptied input
      // shows its placeholder whole.
      if (input.current) input.current.scrollTop = 0;
      setText('');
    }
  };

  const onFormSubmit = (event: FormEvent) => {
    event.preventDefault();
    void submit();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== 'Enter' || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    void submit();
  };

  return (
    <form className="goal-capture-form" onSubmit={onFormSubmit}>
      <div className="goal-capture-input-wrapper">
        <textarea
          ref={input}
          className="goal-capture-input"
          rows={2}
          placeholder="What topic are you focusing on?"
          aria-label="What topic are you focusing on?"
          autoComplete="off"
          disabled={isLoading}
          value={text}
          onChange={onChange}
          onCompositionStart={onCompositionStart}
          onCompositionEnd={onCompositionEnd}
          onKeyDown={onKeyDown}
        />
        <button
          type="submit"
          className="goal-capture-submit"
          aria-label="Set goal"
          disabled={!trimmed || isLoading}
        >
          {isLoading ? (
            <CircularProgress size={18} sx={{ color: '#06e19e' }} />
          ) : (
            <ArrowForward aria-hidden="true" />
          )}
        </button>
      </div>
      {isLoading && <div className="goal-capture-hint">Understanding your goal…</div>}
    </form>
  );
}
