import type { Reaction } from '../../data/threads/threadRecords';
import type { EmojiPickerLook } from './EmojiPicker';
import { reactionSummary } from './reactionRules';
import './reactionRow.css';

export interface ReactionRowProps {
  look: EmojiPickerLook;
  /** The comment's reactions, as the store holds them. */
  reactions: readonly Reaction[] | undefined;
  /** The signed-in user, whose own reactions the notes pane marks. */
  userId: string | undefined;
  /** True while a reaction request of the comment is on its way. */
  waiting: boolean;
  onToggle: (emoji: string) => void;
}

/**
 * A comment's reactions: one button per emoji with its count, in the order
 * each was first given; a press toggles the user's own reaction with it.
 * On the map the row stays usable while a request runs (shown dimmed); in
 * the notes pane it is disabled then and marks the user's own reactions.
 */
export function ReactionRow({ look, reactions, userId, waiting, onToggle }: ReactionRowProps) {
  const entries = reactionSummary(reactions, userId);
  if (look === 'map')
    return (
      <div className="reaction-bar">
        {entries.map(({ emoji, count }) => (
          <button
            type="button"
            key={emoji}
            className={waiting ? 'reaction reaction--waiting' : 'reaction'}
            aria-label={`${emoji} ${count}`}
            onClick={(event) => {
              event.stopPropagation();
              onToggle(emoji);
            }}
          >
            <span className="reaction-emoji">{emoji}</span>
            {count}
          </button>
        ))}
      </div>
    );
  return (
    <div className="hub-right-panel-reactions">
      {entries.map(({ emoji, count, ownReactionId }) => (
        <button
          key={emoji}
          type="button"
          className={
            ownReactionId ? 'hub-right-panel-reaction user-reacted' : 'hub-right-panel-reaction'
          }
          aria-pressed={!!ownReactionId}
          aria-label={`${emoji} ${count}`}
          disabled={waiting}
          onClick={() => onToggle(emoji)}
        >
          <span>{emoji}</span>
          <span>{count}</span>
        </button>
      ))}
    </div>
  );
}
