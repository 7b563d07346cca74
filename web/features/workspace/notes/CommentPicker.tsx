import { useEffect, useRef } from 'react';
import { EmojiPicker } from '../../../shared/reactions/EmojiPicker';

/**
 * A comment's open emoji picker. A press anywhere outside it closes it,
 * except on a button marked `data-picker-toggle` (the one that opens it).
 */
export function CommentPicker({
  onPick,
  onClose,
}: {
  onPick: (emoji: string) => void;
  onClose: () => void;
}) {
  const wrap = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      const target = event.target as Element | null;
      if (wrap.current?.contains(target)) return;
      if (target?.closest?.('[data-picker-toggle]')) return;
      onClose();
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [onClose]);
  return (
    <div className="hub-right-panel-emoji-picker-wrap" ref={wrap}>
      <EmojiPicker look="notes" onEmojiSelect={(emoji) => onPick(emoji.native)} />
    </div>
  );
}
