import ArrowForward from '@mui/icons-material/ArrowForward';
import CircularProgress from '@mui/material/CircularProgress';
import { useRef, useState, type FormEvent, type KeyboardEvent } from 'react';

export interface GoalCaptureFormProps {
  onSubmit: (goalText: string) => Promise<void>;
  isLoading: boolean;
}

export const goalTextMaxLength = 250;

/** The sentence input of a new focus goal. */
export function GoalCaptureForm({ onSubmit, isLoading }: GoalCaptureFormProps) {
  const [text, setText] = useState('');
  const trimmed = text.trim();
  const input = useRef<HTMLTextAreaElement>(null);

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
          maxLength={goalTextMaxLength}
          autoComplete="off"
          disabled={isLoading}
          value={text}
          onChange={(event) => setText(event.target.value)}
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
