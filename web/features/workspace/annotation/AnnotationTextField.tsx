import type { KeyboardEvent as ReactKeyboardEvent } from 'react';

export interface AnnotationTextFieldProps {
  label: string;
  placeholder?: string;
  value: string;
  onChange: (value: string) => void;
  onKeyDown: (event: ReactKeyboardEvent<HTMLInputElement>) => void;
  onBlur: () => void;
  /** The field's place over the image, in pixels. */
  left: number;
  top: number;
  fontSize: number;
  color: string;
  minWidth: number;
}

/** The input a text is typed into, over the image where the text stands, focused as it opens. */
export default function AnnotationTextField({
  label,
  placeholder,
  value,
  onChange,
  onKeyDown,
  onBlur,
  left,
  top,
  fontSize,
  color,
  minWidth,
}: AnnotationTextFieldProps) {
  return (
    <input
      className="annotation-text-input"
      aria-label={label}
      placeholder={placeholder}
      autoFocus
      value={value}
      onChange={(event) => onChange(event.target.value)}
      onKeyDown={onKeyDown}
      onBlur={onBlur}
      style={{
        position: 'absolute',
        left,
        top,
        zIndex: 1003,
        fontSize,
        color,
        background: 'transparent',
        border: `2px solid ${color}`,
        borderRadius: 4,
        padding: '4px 8px',
        minWidth,
        fontFamily: 'Arial, sans-serif',
      }}
    />
  );
}
