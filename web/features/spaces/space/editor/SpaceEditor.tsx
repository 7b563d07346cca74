import type { Space } from '../../../../data/records';

export interface SpaceEditorProps {
  userSpace: Space;
  onDiscover: (links: string[]) => void;
  onCancel: () => void;
}

/** The owner's form for the space's name and links. */
export function SpaceEditor({ onCancel }: SpaceEditorProps) {
  return (
    <div className="content-link-input">
      <button type="button" className="close-button" onClick={onCancel}>
        Close
      </button>
    </div>
  );
}
