import { useId, useState, type KeyboardEvent } from 'react';

interface InlineTextInputProps {
  label?: string;
  placeholder?: string;
  /** The text the box starts with. */
  value?: string;
  onSubmit: (text: string) => void;
  disabled?: boolean;
}

/** A one-line answer under a message: Enter or the arrow button hands the text on and empties the box. */
export function InlineTextInput({
  label,
  placeholder,
  value = '',
  onSubmit,
  disabled = false,
}: InlineTextInputProps) {
  const [text, setText] = useState(value);
  const inputId = useId();

  const submit = () => {
    onSubmit(text);
    setText('');
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter' && !event.shiftKey) {
      event.preventDefault();
      submit();
    }
  };

  return (
    <div className="text-input-container">
      {label && (
        <label className="text-input-label" htmlFor={inputId}>
          {label}
        </label>
      )}
      <input
        id={inputId}
        className="text-input"
        type="text"
        value={text}
        placeholder={placeholder}
        aria-label={label ? undefined : placeholder}
        disabled={disabled}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={onKeyDown}
      />
      <button
        type="button"
        className="text-input-button"
        aria-label="Submit"
        disabled={disabled || !text.trim()}
        onClick={submit}
      >
        ➤
      </button>
    </div>
  );
}
