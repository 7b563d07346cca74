/** The placeholder card at the end of the exercises grid. */
export function AddExerciseCard({ onClick }: { onClick?: () => void }) {
  return (
    <button type="button" className="chat-with-ai-card" onClick={onClick}>
      <span className="chat-with-ai-icon">
        <span className="plus-icon">+</span>
      </span>
      <span className="chat-with-ai-title">Chat with AI</span>
      <span className="chat-with-ai-description">Coming Soon! 🚀</span>
    </button>
  );
}
