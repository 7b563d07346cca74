import data from '@emoji-mart/data';
import Picker from '@emoji-mart/react';

export interface EmojiPickerProps {
  onEmojiSelect: (emoji: { native: string }) => void;
  onClickOutside: () => void;
}

/** emoji-mart's picker with its own data set, loaded with the first picker opened. */
export default function EmojiPicker({ onEmojiSelect, onClickOutside }: EmojiPickerProps) {
  return (
    <Picker
      data={data}
      theme="light"
      previewPosition="none"
      onEmojiSelect={onEmojiSelect}
      onClickOutside={onClickOutside}
    />
  );
}
