import data from '@emoji-mart/data';
import Picker from '@emoji-mart/react';

export interface EmojiPickerProps {
  onEmojiSelect: (emoji: { native: string }) => void;
}

/**
 * The emoji-mart picker with its own dataset, dark, without a preview area,
 * seven emojis a line so that it fits the narrow notes pane.
 */
export default function EmojiPicker({ onEmojiSelect }: EmojiPickerProps) {
  return (
    <Picker
      data={data}
      theme="dark"
      previewPosition="none"
      perLine={7}
      emojiButtonSize={32}
      emojiSize={20}
      onEmojiSelect={onEmojiSelect}
    />
  );
}
