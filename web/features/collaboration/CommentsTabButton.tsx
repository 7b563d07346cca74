export interface CommentsTabButtonProps {
  isActive: boolean;
  onClick: () => void;
  className?: string;
}

/** The "Notes" tab that opens and closes the notes panel. */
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
      Notes
    </button>
  );
}
