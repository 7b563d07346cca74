export interface CommentsTabButtonProps {
  isActive: boolean;
  onClick: () => void;
  className?: string;
}

/** A 16 × 16 window outline; the column inside says whether the pane is open. */
function PanelIcon({ open }: { open: boolean }) {
  return (
    <svg
      className="graph-tab-comments-icon"
      width="16"
      height="16"
      viewBox="0 0 16 16"
      fill="none"
      aria-hidden="true"
      focusable="false"
    >
      <rect x="1.5" y="2.5" width="13" height="11" rx="1.5" stroke="currentColor" />
      {open ? (
        // The outline of a column at the right: the open notes pane.
        <line x1="10.5" y1="2.5" x2="10.5" y2="13.5" stroke="currentColor" />
      ) : (
        // A narrow filled column at the left: the closed pane.
        <rect x="2" y="3" width="3.5" height="10" rx="1" fill="currentColor" />
      )}
    </svg>
  );
}

/** The "Notes" tab that opens the notes pane and, in the pane's header, closes it. */
export default function CommentsTabButton({
  isActive,
  onClick,
  className,
}: CommentsTabButtonProps) {
  return (
    <button
      type="button"
      className={['graph-tab graph-tab-comments', isActive ? 'active' : '', className ?? '']
        .filter(Boolean)
        .join(' ')}
      title={isActive ? 'Close comments panel' : 'Open comments panel'}
      aria-label={isActive ? 'Close comments' : 'Comments'}
      onClick={onClick}
    >
      <PanelIcon open={isActive} />
      Notes
    </button>
  );
}
