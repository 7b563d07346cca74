import data from '@emoji-mart/data';
import Picker from '@emoji-mart/react';
import type { EmojiPickerLook } from './EmojiPicker';

export interface EmojiMartPickerProps {
  look: EmojiPickerLook;
  onEmojiSelect: (emoji: { native: string }) => void;
  onClickOutside?: () => void;
}

/**
 * emoji-mart's picker with its own data set, without a preview area: light
 * on the map; dark with seven emojis a line in the narrow notes pane.
 */
export default function EmojiMartPicker({
  look,
  onEmojiSelect,
  onClickOutside,
}: EmojiMartPickerProps) {
  return look === 'notes' ? (
    <Picker
      data={data}
      theme="dark"
      previewPosition="none"
      perLine={7}
      emojiButtonSize={32}
      emojiSize={20}
      onEmojiSelect={onEmojiSelect}
    />
  ) : (
    <Picker
      data={data}
      theme="light"
      previewPosition="none"
      onEmojiSelect={onEmojiSelect}
      onClickOutside={onClickOutside}
    />
  );
}
