import { CircularProgress } from '@mui/material';
import { lazy, Suspense } from 'react';

/** Where a picker opens: on a map pin's comments, or in the notes pane. */
export type EmojiPickerLook = 'map' | 'notes';

export interface EmojiPickerProps {
  look: EmojiPickerLook;
  onEmojiSelect: (emoji: { native: string }) => void;
  /** Called on a click outside the picker; the map's picker only. */
  onClickOutside?: () => void;
}

// The emoji data set is large: it loads with the first picker opened.
const EmojiMartPicker = lazy(() => import('./EmojiMartPicker'));

/** The emoji picker for reacting to a comment. */
export function EmojiPicker({ look, onEmojiSelect, onClickOutside }: EmojiPickerProps) {
  return (
    <Suspense fallback={look === 'map' ? <CircularProgress size={20} /> : null}>
      <EmojiMartPicker look={look} onEmojiSelect={onEmojiSelect} onClickOutside={onClickOutside} />
    </Suspense>
  );
}
